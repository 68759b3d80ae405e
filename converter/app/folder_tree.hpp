// FolderTree: the tree view behind both trees of the converter's window. Drives at the
// top; a folder is listed only when it is opened, and afresh every time, so the tree
// shows what is on disk now; one directory search per child folder decides its expand
// button. Items show the shell's small icons from the system image list, which the tree
// borrows and never destroys. On top of the platform's single selection the tree keeps
// a multiple one of its own (TreeSelection) and posts its owner a message after every
// selection change made with the mouse. Keyboard changes post nothing.
//
// The tree subclasses the dialog's tree view control (a winui Control), which hands it
// the notifications the control sends its dialog.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "folder_listing.hpp"
#include "tree_selection.hpp"
#include "winui/control.hpp"

namespace oz::converter {

class FolderTree : public winui::Control, private DisplayedItems {
 public:
  FolderTree() : selection_(*this) {}
  ~FolderTree() override;

  // Empties the tree and builds its top level: the root folder, or every drive when it
  // is empty. `filter` is "*.*" or a text a file's full path must contain (any case).
  bool Initialise(const std::wstring& rootFolder, bool showFiles, const std::wstring& filter, bool multiple, HWND owner,
                  UINT message);
  // Opens the tree along `path` and selects its last component; false, with the tree
  // unchanged, when the path does not exist or its drive is not listed.
  bool SelectPath(const std::wstring& path);

  HTREEITEM FirstSelected() const;
  HTREEITEM NextSelected(HTREEITEM item) const;
  std::size_t SelectedCount() const;
  std::wstring ItemPath(HTREEITEM item) const;
  void SetLocked(bool locked) { selection_.setLocked(locked); }
  const std::wstring& LastError() const { return lastError_; }

  // Scrolls the tree so that the item is in view.
  void EnsureVisible(HTREEITEM item) { TreeView_EnsureVisible(Handle(), item); }

 private:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnReflectedNotify(NMHDR& header, LRESULT& result) override;
  LRESULT OnLeftButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnLeftButtonUp(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnRightButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
  void OnItemExpanding(const NMTREEVIEWW& change);
  void OnItemExpanded(const NMTREEVIEWW& change);
  LRESULT OnCustomDraw(NMTVCUSTOMDRAW& draw);

  bool AttachSystemImageList();
  bool ListDrives();
  void ListFolder(HTREEITEM item, const std::wstring& path);
  HTREEITEM InsertItem(HTREEITEM parent, const std::wstring& path, const std::wstring& text);
  void AddPlaceholder(HTREEITEM item);
  void DeleteChildren(HTREEITEM item);
  bool PathExists(const std::wstring& path) const;
  HTREEITEM ItemAt(LPARAM lParam) const;
  std::wstring ItemText(HTREEITEM item) const;
  void SetRedraw(bool on);
  void Notify();
  static HeldKeys KeysOf(WPARAM wParam);

  // DisplayedItems, over the tree view.
  TreeItem firstDisplayed() const override;
  TreeItem nextDisplayed(TreeItem item) const override;
  TreeItem previousDisplayed(TreeItem item) const override;
  bool isSelected(TreeItem item) const override;
  void setSelected(TreeItem item, bool selected) override;
  TreeItem current() const override;
  void makeCurrent(TreeItem item) override;

  TreeSelection selection_;
  std::wstring root_;
  bool showFiles_ = false;
  PathText filter_;
  HWND owner_ = nullptr;
  UINT message_ = 0;
  std::wstring lastError_;
};

}  // namespace oz::converter
