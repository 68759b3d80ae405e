/*
 * Replaces the painting of a static control with a drawing of its text that is shortened to fit.
 * The text itself stays with the control: a new one goes through the default handling, is drawn at
 * once, and is read back from the window at each paint. The background is filled separately with
 * the button face colour, over which the text is drawn transparently.
 */
#include "ellipsis_label.hpp"

#include <vector>

namespace oz::converter {

bool EllipsisLabel::Attach(HWND dialog, int id, Mode mode) {
  mode_ = mode == Mode::EndEllipsis ? DT_END_ELLIPSIS : DT_PATH_ELLIPSIS;
  if (!Control::Attach(dialog, id)) return false;
  InvalidateRect(Handle(), nullptr, TRUE);
  return true;
}

bool EllipsisLabel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      OnEraseBackground(reinterpret_cast<HDC>(wParam));
      // Nonzero tells Windows that the background is done, so it is not erased again.
      result = 1;
      return true;
    case WM_SETTEXT: result = OnSetText(wParam, lParam); return true;
    default: return false;
  }
}

void EllipsisLabel::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Handle(), &paint);
  const int length = GetWindowTextLengthW(Handle());
  std::vector<wchar_t> text(std::size_t(length) + 1);
  GetWindowTextW(Handle(), text.data(), length + 1);
  RECT client;
  GetClientRect(Handle(), &client);
  // The font is the dialog's, asked for at each paint; a null answer leaves the device context's
  // own font in place.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(Handle()), WM_GETFONT, 0, 0));
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, text.data(), -1, &client, format_ | mode_);
  if (previous != nullptr) SelectObject(dc, previous);
  EndPaint(Handle(), &paint);
}

void EllipsisLabel::OnEraseBackground(HDC dc) {
  RECT client;
  GetClientRect(Handle(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT EllipsisLabel::OnSetText(WPARAM wParam, LPARAM lParam) {
  // Stored as a static text stores it, then shown at once.
  const LRESULT result = Default(WM_SETTEXT, wParam, lParam);
  InvalidateRect(Handle(), nullptr, TRUE);
  UpdateWindow(Handle());
  return result;
}

}  // namespace oz::converter
