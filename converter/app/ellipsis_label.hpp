// EllipsisLabel: a static text that draws its own text in one line, cut at its end with
// an ellipsis (or, in path mode, shortened in its middle), so that a long path never
// spills out of the status area. The & sign is drawn like any other character.
#pragma once

#include <windows.h>

#include "winui/control.hpp"

namespace oz::converter {

class EllipsisLabel : public winui::Control {
 public:
  enum class Mode { EndEllipsis, PathEllipsis };

  // Takes over static control `id` of `dialog`.
  bool Attach(HWND dialog, int id, Mode mode);

 private:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnPaint();
  void OnEraseBackground(HDC dc);
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

  UINT format_ = DT_VCENTER | DT_NOPREFIX;
  UINT mode_ = DT_END_ELLIPSIS;
};

}  // namespace oz::converter
