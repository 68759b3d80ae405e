// The converter's window. Every handler runs on the window's thread; the worker reaches
// it only through posted messages, and the status text is read under the shared lock.
#include "converter_window.hpp"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "folder_paths.hpp"
#include "messages.hpp"
#include "picture_file.hpp"
#include "picture_type.hpp"
#include "resource_ids.h"
#include "win_text.hpp"
#include "window_messages.hpp"

namespace oz::converter {

namespace {

constexpr wchar_t kSourceFilter[] = L".ZTX";
constexpr wchar_t kEveryFile[] = L"*.*";

std::wstring currentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  while ((length = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data())) >= buffer.size())
    buffer.resize(length + 1);
  return std::wstring(buffer.data(), length);
}

// Wait cursor for the length of the start-up.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

ConverterWindow::~ConverterWindow() {
  if (sendToBitmap_ != nullptr) DeleteObject(sendToBitmap_);
}

INT_PTR ConverterWindow::RunModal() {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONVERTER), nullptr, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ConverterWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<ConverterWindow*>(lParam)->window_ = dialog;
  }
  auto* self = reinterpret_cast<ConverterWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  // Nothing may escape into the dialog manager: a failed handler leaves the window as
  // it was and the message unhandled.
  try {
    return self->OnMessage(message, wParam, lParam);
  } catch (...) {
    return FALSE;
  }
}

INT_PTR ConverterWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(); return FALSE;  // the focus is set already
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return TRUE;
    case WM_CLOSE: OnCloseCommand(); return TRUE;
    case WM_SYSCOMMAND: return OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_NOTIFY:
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, OnNotify(*reinterpret_cast<const NMHDR*>(lParam)));
      return TRUE;
    case WM_PAINT: return OnPaintMinimized() ? TRUE : FALSE;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(icon_);
    case MSG_FILE_STARTED: OnFileStarted(); return TRUE;
    case MSG_RUN_FINISHED: OnRunFinished(int(wParam)); return TRUE;
    case MSG_SOURCE_SELECTION: OnSourceSelection(); return TRUE;
    case MSG_TARGET_SELECTION: OnTargetSelection(); return TRUE;
    default: return FALSE;
  }
}

void ConverterWindow::OnCommand(UINT id) {
  switch (id) {
    case IDC_SEND_TO: OnSendTo(); break;
    case IDC_CANCEL_RUN: OnCancelRun(); break;
    case IDC_REFRESH: OnRefresh(); break;
    case IDOK: OnCloseButton(); break;
    case IDCANCEL: OnEscape(); break;
    default: break;  // the radio buttons, and the hidden button, which does nothing
  }
}

LRESULT ConverterWindow::OnNotify(const NMHDR& header) {
  LRESULT result = 0;
  if (header.idFrom == IDC_SOURCE_TREE)
    source_.OnNotify(header, result);
  else if (header.idFrom == IDC_TARGET_TREE)
    target_.OnNotify(header, result);
  return result;
}

void ConverterWindow::OnInitDialog() {
  WaitCursor wait;
  ExchangeToControls();

  const std::wstring aboutEntry = loadText(IDS_ABOUTBOX);
  if (HMENU menu = GetSystemMenu(window_, FALSE); menu != nullptr && !aboutEntry.empty()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, aboutEntry.c_str());
  }

  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  splash_.Show(window_);

  targetText_.Attach(GetDlgItem(window_, IDC_TARGET_FOLDER), EllipsisLabel::Mode::EndEllipsis);
  statusLine_.Attach(GetDlgItem(window_, IDC_STATUS_LINE), EllipsisLabel::Mode::EndEllipsis);
  source_.Attach(GetDlgItem(window_, IDC_SOURCE_TREE));
  target_.Attach(GetDlgItem(window_, IDC_TARGET_TREE));

  // The 3-D greys of the picture become the system's own, so that it sits on the button.
  sendToBitmap_ = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SEND_TO), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  SendDlgItemMessageW(window_, IDC_SEND_TO, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(sendToBitmap_));

  errorCaption_ = loadText(IDS_ERROR_CAPTION);
  informationCaption_ = loadText(IDS_INFORMATION_CAPTION);

  shared_.window = window_;
  busy_ = false;
  shared_.running.store(false);

  if (const std::optional<int> stored = settings_.readPictureType()) {
    pictureType_ = *stored;
  } else {
    pictureType_ = kPictureTypeBmp;
    ShowBox(IDS_SETTINGS_MISSING, IDS_INFORMATION_CAPTION, MB_ICONWARNING);
    OnCloseButton();
  }
  OnRefresh();
}

void ConverterWindow::ShowBox(UINT text, UINT caption, UINT icon) {
  const std::wstring& title = caption == IDS_ERROR_CAPTION ? errorCaption_ : informationCaption_;
  MessageBoxW(window_, loadText(text).c_str(), title.c_str(), MB_OK | icon);
}

void ConverterWindow::ExchangeToControls() {
  CheckDlgButton(window_, IDC_JPEG, pictureType_ == kPictureTypeJpeg ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, IDC_BMP, pictureType_ == kPictureTypeBmp ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(window_, IDC_SELECTED_COUNT, countText_.c_str());
}

void ConverterWindow::ExchangeFromControls() {
  if (IsDlgButtonChecked(window_, IDC_JPEG) == BST_CHECKED)
    pictureType_ = kPictureTypeJpeg;
  else if (IsDlgButtonChecked(window_, IDC_BMP) == BST_CHECKED)
    pictureType_ = kPictureTypeBmp;
  else
    pictureType_ = -1;
  const int length = GetWindowTextLengthW(GetDlgItem(window_, IDC_SELECTED_COUNT));
  std::vector<wchar_t> text(std::size_t(length) + 1);
  GetDlgItemTextW(window_, IDC_SELECTED_COUNT, text.data(), length + 1);
  countText_ = text.data();
}

void ConverterWindow::OnSendTo() {
  if (busy_) return;
  ExchangeFromControls();
  if (selectedCount_ == 0) {
    ShowBox(IDS_NOTHING_SELECTED, IDS_ERROR_CAPTION, MB_ICONWARNING);
    return;
  }
  HWND progress = GetDlgItem(window_, IDC_PROGRESS);
  const std::size_t last = std::min<std::size_t>(selectedCount_ + 1, 0xFFFF);
  SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(1, WORD(last)));
  SendMessageW(progress, PBM_SETPOS, 1, 0);
  SendMessageW(progress, PBM_SETSTEP, 1, 0);
  ShowWindow(progress, SW_SHOW);
  ShowWindow(GetDlgItem(window_, IDC_CANCEL_RUN), SW_SHOW);

  shared_.running.store(true);
  busy_ = true;
  source_.SetLocked(true);
  target_.SetLocked(true);

  RunInput input;
  for (HTREEITEM item = source_.FirstSelected(); item != nullptr; item = source_.NextSelected(item))
    input.sources.push_back(source_.ItemPath(item));
  input.destination = target_.ItemPath(target_.FirstSelected());
  input.pictureType = pictureType_;

  ImageCalls* library = library_.calls();
  if (library == nullptr || !StartConversionWorker(std::move(input), shared_, *library)) {
    // Nothing runs: back to idle at once, and the user hears of the failure as of any.
    EndRun();
    ShowBox(IDS_FAILED, IDS_ERROR_CAPTION, MB_ICONWARNING);
  }
}

void ConverterWindow::OnCancelRun() {
  shared_.running.store(false);
  SetDlgItemTextW(window_, IDC_STATUS_LINE, loadText(IDS_CANCELLING).c_str());
  ExchangeToControls();
}

void ConverterWindow::OnFileStarted() {
  std::wstring status;
  {
    std::lock_guard<std::mutex> hold(shared_.statusLock);
    status = shared_.status;
  }
  SetDlgItemTextW(window_, IDC_STATUS_LINE, status.c_str());
  SendDlgItemMessageW(window_, IDC_PROGRESS, PBM_STEPIT, 0, 0);
  ExchangeToControls();
}

void ConverterWindow::EndRun() {
  SetDlgItemTextW(window_, IDC_STATUS_LINE, L" ");
  busy_ = false;
  ShowWindow(GetDlgItem(window_, IDC_CANCEL_RUN), SW_HIDE);
  ShowWindow(GetDlgItem(window_, IDC_PROGRESS), SW_HIDE);
  source_.SetLocked(false);
  target_.SetLocked(false);
  ExchangeToControls();
}

void ConverterWindow::OnRunFinished(int outcome) {
  EndRun();
  if (outcome != kRunCompleted)
    ShowBox(IDS_FAILED, IDS_ERROR_CAPTION, MB_ICONWARNING);
  else if (shared_.running.load())
    ShowBox(IDS_FINISHED, IDS_INFORMATION_CAPTION, MB_ICONINFORMATION);
  else
    ShowBox(IDS_CANCELLED, IDS_INFORMATION_CAPTION, MB_ICONINFORMATION);
}

void ConverterWindow::OnRefresh() {
  if (busy_) return;
  SavePaths();
  source_.Initialise(L"", true, kSourceFilter, true, window_, MSG_SOURCE_SELECTION);
  target_.Initialise(L"", false, kEveryFile, false, window_, MSG_TARGET_SELECTION);
  if (!ReadPathsAndSelect()) OnCloseButton();
}

bool ConverterWindow::ReadPathsAndSelect() {
  const std::optional<StoredPaths> paths = settings_.readPaths(currentDirectory());
  if (!paths) return false;
  target_.SelectPath(paths->to);
  UpdateTargetText();
  source_.SelectPath(paths->from);
  UpdateSourceCount();
  return true;
}

void ConverterWindow::UpdateSourceCount() {
  std::size_t count = 0;
  for (HTREEITEM item = source_.FirstSelected(); item != nullptr; item = source_.NextSelected(item))
    if (isPictureFilePath(source_.ItemPath(item))) ++count;
  selectedCount_ = count;
  countText_ = fillPlaceholders(loadText(IDS_SELECTED_COUNT), {std::to_wstring(count)});
  ExchangeToControls();
}

void ConverterWindow::UpdateTargetText() {
  HTREEITEM item = target_.FirstSelected();
  const std::wstring path = item != nullptr ? target_.ItemPath(item) : L" ";
  SetDlgItemTextW(window_, IDC_TARGET_FOLDER, fillPlaceholders(loadText(IDS_TARGET_FOLDER), {path}).c_str());
  if (item != nullptr) TreeView_EnsureVisible(target_.handle(), item);
  ExchangeToControls();
}

void ConverterWindow::OnSourceSelection() {
  ExchangeFromControls();
  UpdateSourceCount();
}

void ConverterWindow::OnTargetSelection() {
  ExchangeFromControls();
  UpdateTargetText();
}

void ConverterWindow::SavePaths() {
  StoredPaths paths;
  if (HTREEITEM item = source_.FirstSelected()) paths.from = savedSourceFolder(source_.ItemPath(item));
  if (HTREEITEM item = target_.FirstSelected()) paths.to = target_.ItemPath(item);
  settings_.writePaths(paths);
}

void ConverterWindow::OnCloseButton() {
  if (busy_) return;
  SavePaths();
  ExchangeFromControls();
  settings_.writePictureType(pictureType_);
  EndDialog(window_, IDOK);
}

void ConverterWindow::OnCloseCommand() {
  if (busy_) return;
  SavePaths();
  ExchangeFromControls();
  settings_.writePictureType(pictureType_);
  EndDialog(window_, IDCANCEL);
}

void ConverterWindow::OnEscape() {
  if (busy_) return;
  EndDialog(window_, IDCANCEL);
}

bool ConverterWindow::OnSysCommand(WPARAM command) {
  if ((command & 0xFFF0) == IDM_ABOUTBOX) {
    about_.ShowModal(window_);
    return true;
  }
  return false;
}

bool ConverterWindow::OnPaintMinimized() {
  if (!IsIconic(window_)) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window_, &client);
  const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, icon_);
  EndPaint(window_, &paint);
  return true;
}

}  // namespace oz::converter
