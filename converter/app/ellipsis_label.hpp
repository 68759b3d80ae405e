// EllipsisLabel: a static text that draws its own text in one line, cut at its end with
// an ellipsis (or, in path mode, shortened in its middle), so that a long path never
// spills out of the status area. The & sign is drawn like any other character.
#pragma once

#include <windows.h>

namespace oz::converter {

class EllipsisLabel {
 public:
  enum class Mode { EndEllipsis, PathEllipsis };

  EllipsisLabel() = default;
  ~EllipsisLabel();
  EllipsisLabel(const EllipsisLabel&) = delete;
  EllipsisLabel& operator=(const EllipsisLabel&) = delete;

  // Takes over the dialog's static control.
  void Attach(HWND control, Mode mode);

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnEraseBackground(HDC dc);
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

  HWND label_ = nullptr;
  UINT format_ = DT_VCENTER | DT_NOPREFIX;
  UINT mode_ = DT_END_ELLIPSIS;
};

}  // namespace oz::converter
