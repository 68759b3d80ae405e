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

// Returns an empty string when the call fails, since a length of 0 ends the loop at once.
std::wstring currentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  // On success the call returns the length without the terminating null, and when the buffer is
  // too small the size needed with it, so a result at or above the buffer size means try again. A
  // directory of 300 characters returns 301 against 260, the buffer grows to 302, and the second
  // call returns 300.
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

ConverterWindow::ConverterWindow(ImageLibrary& library)
    : Dialog(GetModuleHandleW(nullptr), IDD_CONVERTER), library_(library) {}

bool ConverterWindow::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  // Set first because every message handled here answers TRUE, except the drag icon query, which
  // must hand back the icon itself.
  result = TRUE;
  switch (message) {
    case WM_CLOSE: OnCloseCommand(); return true;
    // Claimed only for the About entry; the other system commands, closing among them, go on to
    // the default handling.
    case WM_SYSCOMMAND: return OnSysCommand(wParam);
    case WM_PAINT: return OnPaintMinimized();
    case WM_QUERYDRAGICON: result = reinterpret_cast<INT_PTR>(icon_); return true;
    case MSG_FILE_STARTED: OnFileStarted(); return true;
    case MSG_RUN_FINISHED: OnRunFinished(int(wParam)); return true;
    case MSG_SOURCE_SELECTION: OnSourceSelection(); return true;
    case MSG_TARGET_SELECTION: OnTargetSelection(); return true;
    case MSG_SHOW_START_UP_PICTURE: splash_.Show(Handle()); return true;
    default: return false;
  }
}

bool ConverterWindow::PreTranslateMessage(MSG& message) { return splash_.TakesAway(message); }

void ConverterWindow::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_SEND_TO: OnSendTo(); break;
    case IDC_CANCEL_RUN: OnCancelRun(); break;
    case IDC_REFRESH: OnRefresh(); break;
    default: Dialog::OnCommand(id, code, control); break;  // Fermer, Escape; the rest does nothing
  }
}

BOOL ConverterWindow::OnInitDialog() {
  WaitCursor wait;
  Dialog::OnInitDialog();
  HWND window = Handle();
  Centre();  // on the screen's work area: the window has no parent

  const std::wstring aboutEntry = loadText(IDS_ABOUTBOX);
  if (HMENU menu = GetSystemMenu(window, FALSE); menu != nullptr && !aboutEntry.empty()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, aboutEntry.c_str());
  }

  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  // Posted rather than sent, so the picture waits until messages are next pumped instead of
  // opening in the middle of the set-up.
  PostMessageW(window, MSG_SHOW_START_UP_PICTURE, 0, 0);

  targetText_.Attach(window, IDC_TARGET_FOLDER, EllipsisLabel::Mode::EndEllipsis);
  statusLine_.Attach(window, IDC_STATUS_LINE, EllipsisLabel::Mode::EndEllipsis);
  source_.Attach(window, IDC_SOURCE_TREE);
  target_.Attach(window, IDC_TARGET_TREE);

  // The 3-D greys of the picture become the system's own, so that it sits on the button.
  sendToBitmap_.reset(static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SEND_TO), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
  // The button does not take the bitmap over; sendToBitmap_ has to keep it alive as long as the
  // button shows it.
  SendDlgItemMessageW(window, IDC_SEND_TO, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(sendToBitmap_.get()));

  // Loaded before the first ShowBox that can follow, the one about missing settings, because
  // ShowBox takes its titles from these two members.
  errorCaption_ = loadText(IDS_ERROR_CAPTION);
  informationCaption_ = loadText(IDS_INFORMATION_CAPTION);

  // Has to be in place before a run starts, as the worker posts its messages to this handle.
  shared_.window = window;
  busy_ = false;
  shared_.running.store(false);

  if (const std::optional<int> stored = settings_.readPictureType()) {
    pictureType_ = *stored;
  } else {
    pictureType_ = kPictureTypeBmp;
    ShowBox(IDS_SETTINGS_MISSING, IDS_INFORMATION_CAPTION, MB_ICONWARNING);
    OnOK();  // closes as Fermer does, once the start-up is over
  }
  OnRefresh();
  return TRUE;  // the focus goes to the first control, the source tree
}

// The text is loaded on each call but the caption is not: `caption` merely picks one of the two
// stored titles, and a value other than IDS_ERROR_CAPTION gets the information one.
void ConverterWindow::ShowBox(UINT text, UINT caption, UINT icon) {
  const std::wstring& title = caption == IDS_ERROR_CAPTION ? errorCaption_ : informationCaption_;
  MessageBoxW(Handle(), loadText(text).c_str(), title.c_str(), MB_OK | icon);
}

// Overwrites the radio buttons with pictureType_. A handler that ends here after the user may have
// changed them must call FromControls first, or the choice is put back to the old one.
void ConverterWindow::ToControls() {
  SetRadio(IDC_JPEG, IDC_BMP, pictureType_);
  SetText(IDC_SELECTED_COUNT, countText_);
}

void ConverterWindow::FromControls() {
  pictureType_ = RadioIndex(IDC_JPEG, IDC_BMP);
  countText_ = Text(IDC_SELECTED_COUNT);
}

void ConverterWindow::OnSendTo() {
  if (busy_) return;
  FromControls();
  // selectedCount_ is the figure from the last UpdateSourceCount; the tree is not counted again
  // here.
  if (selectedCount_ == 0) {
    ShowBox(IDS_NOTHING_SELECTED, IDS_ERROR_CAPTION, MB_ICONWARNING);
    return;
  }
  HWND progress = Item(IDC_PROGRESS);
  // The range runs from 1 to the count plus one, because the bar steps once at the start of each
  // file: three files give 1 to 4, and the third start fills it. PBM_SETRANGE takes both ends as
  // 16-bit words, hence the cap at 65535.
  const std::size_t last = std::min<std::size_t>(selectedCount_ + 1, 0xFFFF);
  SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(1, WORD(last)));
  SendMessageW(progress, PBM_SETPOS, 1, 0);
  SendMessageW(progress, PBM_SETSTEP, 1, 0);
  ShowWindow(progress, SW_SHOW);
  ShowWindow(Item(IDC_CANCEL_RUN), SW_SHOW);

  // Raised before the worker exists. Raising it afterwards could wipe out a failure the worker had
  // already signalled by clearing it.
  shared_.running.store(true);
  // Unlike running, busy_ belongs to the window's thread alone and stays set after a cancel, until
  // EndRun.
  busy_ = true;
  source_.SetLocked(true);
  target_.SetLocked(true);

  // The paths are gathered here as plain strings, so the worker never has to ask the trees for
  // anything.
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

// Only asks for the stop. busy_ stays set and the trees stay locked until the worker posts
// MSG_RUN_FINISHED, so no second run can overlap the one that is winding down.
void ConverterWindow::OnCancelRun() {
  shared_.running.store(false);
  SetText(IDC_STATUS_LINE, loadText(IDS_CANCELLING));
  ToControls();
}

void ConverterWindow::OnFileStarted() {
  std::wstring status;
  {
    // The text is copied and the lock dropped before SetText, because the status label repaints at
    // once and the worker would otherwise wait for the drawing.
    std::lock_guard<std::mutex> hold(shared_.statusLock);
    status = shared_.status;
  }
  SetText(IDC_STATUS_LINE, status);
  SendMessageW(Item(IDC_PROGRESS), PBM_STEPIT, 0, 0);
  ToControls();
}

// Undoes what OnSendTo set up, both after a finished run and when no worker could be started.
void ConverterWindow::EndRun() {
  SetText(IDC_STATUS_LINE, L" ");
  busy_ = false;
  ShowWindow(Item(IDC_CANCEL_RUN), SW_HIDE);
  ShowWindow(Item(IDC_PROGRESS), SW_HIDE);
  source_.SetLocked(false);
  target_.SetLocked(false);
  ToControls();
}

void ConverterWindow::OnRunFinished(int outcome) {
  EndRun();
  // The outcome is tested before running, since a failing worker clears that flag too and its
  // failure would pass for a cancellation. With a completed outcome, a cleared flag means that the
  // user cancelled.
  if (outcome != kRunCompleted)
    ShowBox(IDS_FAILED, IDS_ERROR_CAPTION, MB_ICONWARNING);
  else if (shared_.running.load())
    ShowBox(IDS_FINISHED, IDS_INFORMATION_CAPTION, MB_ICONINFORMATION);
  else
    ShowBox(IDS_CANCELLED, IDS_INFORMATION_CAPTION, MB_ICONINFORMATION);
}

void ConverterWindow::OnRefresh() {
  if (busy_) return;
  // Must come before the two Initialise calls, which empty the trees; ReadPathsAndSelect then
  // finds the folders again through the settings.
  SavePaths();
  // The source tree shows files and allows several selected items; the target tree below shows
  // folders only and allows one.
  source_.Initialise(L"", true, kSourceFilter, true, Handle(), MSG_SOURCE_SELECTION);
  target_.Initialise(L"", false, kEveryFile, false, Handle(), MSG_TARGET_SELECTION);
  if (!ReadPathsAndSelect()) OnOK();
}

// SelectPath posts no selection message, so the target text and the source count are brought up to
// date by hand after each call. False means that the settings gave no paths, and OnRefresh then
// closes the window.
bool ConverterWindow::ReadPathsAndSelect() {
  const std::optional<StoredPaths> paths = settings_.readPaths(currentDirectory());
  if (!paths) return false;
  target_.SelectPath(paths->to);
  UpdateTargetText();
  source_.SelectPath(paths->from);
  UpdateSourceCount();
  return true;
}

// Counts only the selected items whose path passes isPictureFilePath: with three items selected,
// one of which does not pass, the count is 2.
void ConverterWindow::UpdateSourceCount() {
  std::size_t count = 0;
  for (HTREEITEM item = source_.FirstSelected(); item != nullptr; item = source_.NextSelected(item))
    if (isPictureFilePath(source_.ItemPath(item))) ++count;
  selectedCount_ = count;
  countText_ = fillPlaceholders(loadText(IDS_SELECTED_COUNT), {std::to_wstring(count)});
  ToControls();
}

void ConverterWindow::UpdateTargetText() {
  HTREEITEM item = target_.FirstSelected();
  // With nothing selected a single blank stands in for the path.
  const std::wstring path = item != nullptr ? target_.ItemPath(item) : L" ";
  SetText(IDC_TARGET_FOLDER, fillPlaceholders(loadText(IDS_TARGET_FOLDER), {path}));
  if (item != nullptr) target_.EnsureVisible(item);
  ToControls();
}

void ConverterWindow::OnSourceSelection() {
  // Takes in the picture type the user may have changed since, before UpdateSourceCount ends in
  // ToControls and writes the stored one back.
  FromControls();
  UpdateSourceCount();
}

void ConverterWindow::OnTargetSelection() {
  FromControls();
  UpdateTargetText();
}

// Of several selected source items only the first decides the folder saved. A tree without a
// selection leaves its path as StoredPaths creates it.
void ConverterWindow::SavePaths() {
  StoredPaths paths;
  if (HTREEITEM item = source_.FirstSelected()) paths.from = savedSourceFolder(source_.ItemPath(item));
  if (HTREEITEM item = target_.FirstSelected()) paths.to = target_.ItemPath(item);
  settings_.writePaths(paths);
}

void ConverterWindow::SavePictureType() {
  FromControls();
  settings_.writePictureType(pictureType_);
}

void ConverterWindow::OnOK() {
  // Closing is refused during a run because the worker still uses shared_, a member of this
  // window.
  if (busy_) return;
  SavePaths();
  SavePictureType();
  Dialog::OnOK();
}

// Saves as OnOK does, but ends the dialog with IDCANCEL.
void ConverterWindow::OnCloseCommand() {
  if (busy_) return;
  SavePaths();
  SavePictureType();
  EndDialog(IDCANCEL);
}

void ConverterWindow::OnCancel() {
  // Escape: closes without saving anything.
  if (busy_) return;
  EndDialog(IDCANCEL);
}

bool ConverterWindow::OnSysCommand(WPARAM command) {
  // Windows uses the low four bits of a system command for itself, so they are masked off;
  // IDM_ABOUTBOX must therefore have them clear to be recognised.
  if ((command & 0xFFF0) == IDM_ABOUTBOX) {
    AboutBox about(Handle());
    about.DoModal();
    return true;
  }
  return false;
}

bool ConverterWindow::OnPaintMinimized() {
  HWND window = Handle();
  // Returns before BeginPaint, so that a window that is not minimized still has its whole update
  // region for the normal painting.
  if (!IsIconic(window)) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window, &client);
  // Centres the icon, rounding up: a client width of 37 and an icon of 32 give (37 - 32 + 1) / 2 =
  // 3.
  const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, icon_);
  EndPaint(window, &paint);
  return true;
}

}  // namespace oz::converter
