#include "ellipsis_label.hpp"

#include <commctrl.h>

#include <vector>

namespace oz::converter {

namespace {
constexpr UINT_PTR kSubclassId = 2;
}

EllipsisLabel::~EllipsisLabel() {
  if (label_ != nullptr) RemoveWindowSubclass(label_, SubclassProc, kSubclassId);
}

void EllipsisLabel::Attach(HWND control, Mode mode) {
  label_ = control;
  mode_ = mode == Mode::EndEllipsis ? DT_END_ELLIPSIS : DT_PATH_ELLIPSIS;
  SetWindowSubclass(label_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  InvalidateRect(label_, nullptr, TRUE);
}

LRESULT CALLBACK EllipsisLabel::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self) {
  try {
    return reinterpret_cast<EllipsisLabel*>(self)->OnMessage(message, wParam, lParam);
  } catch (...) {
    return DefSubclassProc(window, message, wParam, lParam);
  }
}

LRESULT EllipsisLabel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: OnEraseBackground(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_SETTEXT: return OnSetText(wParam, lParam);
    case WM_NCDESTROY: {
      HWND window = label_;
      RemoveWindowSubclass(window, SubclassProc, kSubclassId);
      label_ = nullptr;
      return DefSubclassProc(window, message, wParam, lParam);
    }
    default: return DefSubclassProc(label_, message, wParam, lParam);
  }
}

void EllipsisLabel::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label_, &paint);
  const int length = GetWindowTextLengthW(label_);
  std::vector<wchar_t> text(std::size_t(length) + 1);
  GetWindowTextW(label_, text.data(), length + 1);
  RECT client;
  GetClientRect(label_, &client);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(label_), WM_GETFONT, 0, 0));
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, text.data(), -1, &client, format_ | mode_);
  if (previous != nullptr) SelectObject(dc, previous);
  EndPaint(label_, &paint);
}

void EllipsisLabel::OnEraseBackground(HDC dc) {
  RECT client;
  GetClientRect(label_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT EllipsisLabel::OnSetText(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefSubclassProc(label_, WM_SETTEXT, wParam, lParam);
  InvalidateRect(label_, nullptr, TRUE);
  UpdateWindow(label_);
  return result;
}

}  // namespace oz::converter
