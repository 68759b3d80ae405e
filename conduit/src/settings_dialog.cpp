/*
 * Shows the conduit's settings and saves them when the user confirms. The public fields hold the
 * dialog's working state: opening fills them from the settings, a handler changes them, and
 * ToControls then shows the result. Typed text takes the other way, through FromControls into the
 * fields. The folder text, the chosen folder button and the Browse button's state belong together,
 * so the handlers that change the choice set them together.
 */
#include "settings_dialog.hpp"

#include <optional>

#include "about_dialog.hpp"
#include "dialog_ids.h"
#include "winui/folder_picker.hpp"
#include "winui/text.hpp"

namespace oz::conduit {

namespace {

// The ANSI bytes of a folder text, or nothing when the code page cannot hold every one of
// its characters (a best-fit stand-in would name another folder).
std::optional<std::string> AnsiFolder(const std::wstring& text) {
  // The conversion call fails on a length of 0, which would look like a folder that cannot be
  // held; an empty text is therefore passed on as empty and left to the saving step to judge.
  if (text.empty()) return std::string();
  BOOL lossy = FALSE;
  int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lossy);
  // The first pass measures and already detects characters without an exact counterpart. On code
  // page 1252, for example, "Ł" is refused here instead of turning into "L".
  if (length <= 0 || lossy) return std::nullopt;
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), length, nullptr, &lossy);
  if (lossy) return std::nullopt;
  return bytes;
}

// Compares the texts only, under rules that do not depend on the user's locale. "C:\Pics\" equals
// "c:\pics\", but not "C:\Pics" without the backslash.
bool SameFolderIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

SettingsDialog::SettingsDialog(const DialogContext& context, HWND parent)
    : Dialog(context.resources, IDD_SETTINGS, parent),
      context_(context),
      settings_(context.desktop, context.texts, context.user) {}

std::wstring SettingsDialog::BrandFolder() { return winui::FromAnsi(settings_.brandPicturesFolder()); }

std::wstring SettingsDialog::PalmFolder() { return winui::FromAnsi(settings_.palmUserFolder()); }

BOOL SettingsDialog::OnInitDialog() {
  SetTitle(context_.Text(1015));
  SetText(IDC_JPEG, context_.Text(1002));
  SetText(IDC_BMP, context_.Text(1003));
  SetText(IDC_TYPE_GROUP, context_.Text(1004));
  SetText(IDC_AFTER_GROUP, context_.Text(1005));
  SetText(IDC_FOLDER_GROUP, context_.Text(1006));
  SetText(IDC_DELETE, context_.Text(1008));
  SetText(IDOK, context_.Text(1010));
  SetText(IDC_DEFAULT, context_.Text(1011));
  SetText(IDC_ABOUT, context_.Text(1012));
  SetText(IDC_BROWSE, context_.Text(1014));
  SetText(IDC_OPEN_FOLDER, context_.Text(1033));
  SetText(IDC_BRAND_FOLDER, context_.Text(1034));
  SetText(IDC_PALM_FOLDER, context_.Text(1035));
  SetText(IDC_USER_FOLDER, context_.Text(1036));

  pictureType = settings_.pictureTypeIsJpeg() ? 0 : 1;
  folderText = winui::FromAnsi(settings_.readSaveFolder());
  deletePictures = settings_.readDeleteAfterDownload();
  openFolder = settings_.readOpenDownloadFolder();
  // The button is worked out from the saved folder itself, not from a stored choice. If both
  // standard folders have the same name, the Palm folder wins because it is tested first.
  if (SameFolderIgnoringCase(folderText, PalmFolder())) {
    folderChoice = static_cast<int>(FolderChoice::PalmUserFolder);
  } else if (SameFolderIgnoringCase(folderText, BrandFolder())) {
    folderChoice = static_cast<int>(FolderChoice::Brand);
  } else {
    folderChoice = static_cast<int>(FolderChoice::UserSpecified);
  }
  browseEnabled = folderChoice == static_cast<int>(FolderChoice::UserSpecified);
  return Dialog::OnInitDialog();
}

void SettingsDialog::ToControls() {
  // Setting the edit control's text sends EN_CHANGE at once, while this method is still running.
  // Without the flag, choosing the brand folder would count as typing and jump straight to the
  // user-specified button.
  showing_ = true;
  SetRadio(IDC_JPEG, IDC_BMP, pictureType);
  SetChecked(IDC_DELETE, deletePictures);
  // The choice's number doubles as the button's index, so the values of FolderChoice have to
  // follow the order of the controls 1034 to 1036.
  SetRadio(IDC_BRAND_FOLDER, IDC_USER_FOLDER, folderChoice);
  SetChecked(IDC_OPEN_FOLDER, openFolder);
  // Setting an unchanged text again would move the caret to the start while the user types.
  if (Text(IDC_FOLDER_TEXT) != folderText) SetText(IDC_FOLDER_TEXT, folderText);
  Enable(IDC_BROWSE, browseEnabled);
  showing_ = false;
}

// Leaves browseEnabled alone, since it follows from the folder choice; a caller that changes the
// choice sets it too.
void SettingsDialog::FromControls() {
  pictureType = RadioIndex(IDC_JPEG, IDC_BMP);
  deletePictures = IsChecked(IDC_DELETE);
  folderChoice = RadioIndex(IDC_BRAND_FOLDER, IDC_USER_FOLDER);
  openFolder = IsChecked(IDC_OPEN_FOLDER);
  folderText = Text(IDC_FOLDER_TEXT);
}

void SettingsDialog::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_JPEG:
      pictureType = 0;
      ToControls();
      break;
    case IDC_BMP:
      pictureType = 1;
      ToControls();
      break;
    case IDC_BRAND_FOLDER: OnChoose(FolderChoice::Brand); break;
    case IDC_PALM_FOLDER: OnChoose(FolderChoice::PalmUserFolder); break;
    case IDC_USER_FOLDER: OnChoose(FolderChoice::UserSpecified); break;
    case IDC_FOLDER_TEXT:
      if (code == EN_CHANGE && !showing_) OnFolderTextChanged();
      break;
    case IDC_DELETE:
      deletePictures = !deletePictures;
      ToControls();
      break;
    case IDC_OPEN_FOLDER:
      openFolder = !openFolder;
      ToControls();
      break;
    case IDC_BROWSE: OnBrowse(); break;
    case IDC_DEFAULT: OnDefault(); break;
    case IDC_ABOUT: OnAbout(); break;
    case IDOK: OnDone(); break;
    default: Dialog::OnCommand(id, code, control); break;
  }
}

void SettingsDialog::OnChoose(FolderChoice choice) {
  folderChoice = static_cast<int>(choice);
  browseEnabled = choice == FolderChoice::UserSpecified;
  if (choice == FolderChoice::Brand) folderText = BrandFolder();
  if (choice == FolderChoice::PalmUserFolder) folderText = PalmFolder();
  ToControls();
}

void SettingsDialog::OnFolderTextChanged() {
  // The typed text has to be fetched first, or ToControls would find it different from folderText
  // and put the old text back.
  FromControls();
  folderChoice = static_cast<int>(FolderChoice::UserSpecified);
  browseEnabled = true;
  ToControls();
}

void SettingsDialog::OnBrowse() {
  // The picker starts at the current folder, named without its trailing backslash.
  std::wstring start = folderText.empty() ? folderText : folderText.substr(0, folderText.size() - 1);
  std::optional<std::wstring> chosen = winui::BrowseForFolder(Handle(), context_.Text(1027), start);
  if (!chosen) return;
  // Called before the picked folder is stored, because it overwrites folderText with the edit
  // control's text. A cancelled picker has returned by now with nothing changed.
  FromControls();
  folderText = *chosen;
  // Folders are kept with a closing backslash: "C:\Photos" becomes "C:\Photos\", while a drive's
  // root "C:\" stays as it is.
  if (folderText.empty() || folderText.back() != L'\\') folderText += L'\\';
  ToControls();
}

// Changes the fields and the controls only; the settings file keeps its old values until OnDone
// runs.
void SettingsDialog::OnDefault() {
  pictureType = 0;
  deletePictures = false;
  folderText = BrandFolder();
  folderChoice = static_cast<int>(FolderChoice::Brand);
  openFolder = true;
  browseEnabled = false;
  ToControls();
}

void SettingsDialog::OnAbout() {
  AboutDialog about(context_, Handle());
  about.DoModal();
}

void SettingsDialog::OnDone() {
  FromControls();
  std::optional<std::string> folder = AnsiFolder(folderText);
  // The folder goes first because it is the step that can be refused. On refusal the dialog stays
  // open for a correction, and none of the settings below have been written.
  if (!folder || !settings_.saveSaveFolder(*folder)) {
    MessageBoxW(Handle(), context_.Text(1039).c_str(), context_.Text(1038).c_str(), MB_OK);
    return;
  }
  settings_.writePictureType(pictureType == 1 ? "BMP" : "JPG");
  settings_.writeDeleteAfterDownload(deletePictures);
  settings_.writeFolderChoice(folderChoice);
  settings_.writeOpenDownloadFolder(openFolder);
  EndDialog(IDOK);
}

}  // namespace oz::conduit
