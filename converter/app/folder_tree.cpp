// The folder tree over the common controls' tree view. Every path is rebuilt from the
// items' texts when it is needed; the tree keeps no other record of them.
#include "folder_tree.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "folder_paths.hpp"
#include "text_case.hpp"

namespace oz::converter {

namespace {

// TreeSelection knows items only as TreeItem values; these two casts carry the same handle across
// in either direction and look nothing up.
HTREEITEM asItem(TreeItem item) { return reinterpret_cast<HTREEITEM>(item); }
TreeItem asId(HTREEITEM item) { return reinterpret_cast<TreeItem>(item); }

// Redrawing off and the wait cursor for the length of a listing.
class BusyListing {
 public:
  explicit BusyListing(HWND tree) : tree_(tree), cursor_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
    SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
  }
  ~BusyListing() {
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    // Turning redrawing back on does not repaint what changed meanwhile, so the whole tree is
    // invalidated.
    InvalidateRect(tree_, nullptr, TRUE);
    SetCursor(cursor_);
  }
  BusyListing(const BusyListing&) = delete;
  BusyListing& operator=(const BusyListing&) = delete;

 private:
  HWND tree_;
  HCURSOR cursor_;
};

}  // namespace

FolderTree::~FolderTree() {
  // The system image list is the shell's: let go of it so that nothing frees it with us.
  if (Handle() != nullptr) TreeView_SetImageList(Handle(), nullptr, TVSIL_NORMAL);
}

bool FolderTree::Initialise(const std::wstring& rootFolder, bool showFiles, const std::wstring& filter, bool multiple,
                            HWND owner, UINT message) {
  // Label editing is switched off because paths are put together from the item texts: a renamed
  // label would make ItemPath name a folder that is not there.
  SetWindowLongPtrW(Handle(), GWL_STYLE, GetWindowLongPtrW(Handle(), GWL_STYLE) & ~LONG_PTR(TVS_EDITLABELS));
  TreeView_DeleteAllItems(Handle());
  selection_.reset();
  lastError_.clear();
  if (!AttachSystemImageList()) return false;

  root_ = rootFolder;
  showFiles_ = showFiles;
  // Kept in upper case so that files can be matched in any case.
  filter_ = upperCased(filter);
  selection_.setMultiple(multiple);
  owner_ = owner;
  message_ = message;

  if (!root_.empty()) {
    root_ = withTrailingBackslash(root_);
    HTREEITEM item = InsertItem(TVI_ROOT, root_, topLevelText(root_));
    // A given root is listed at once, whereas drives get a placeholder and wait to be opened.
    if (item != nullptr) ListFolder(item, ItemPath(item));
    return true;
  }
  return ListDrives();
}

// With SHGFI_SYSICONINDEX the shell returns the system image list itself as the call's result, and
// the icon indexes InsertItem asks for refer to that list. When it cannot be had, the tree is left
// without images and Initialise stops with an empty tree.
bool FolderTree::AttachSystemImageList() {
  SHFILEINFOW info{};
  const auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  TreeView_SetImageList(Handle(), nullptr, TVSIL_NORMAL);
  if (list == nullptr) {
    lastError_ = L"Cannot retrieve the Handle of SystemImageList!";
    return false;
  }
  TreeView_SetImageList(Handle(), list, TVSIL_NORMAL);
  return true;
}

bool FolderTree::ListDrives() {
  TreeView_DeleteAllItems(Handle());
  wchar_t drives[128] = {};
  const DWORD length = GetLogicalDriveStringsW(DWORD(std::size(drives)), drives);
  if (length == 0 || length > std::size(drives)) {
    lastError_ = L"Error Getting Logical DriveStrings!";
    return false;
  }
  // The strings lie one behind another, each with its own null, and an empty one ends them; the
  // step is the length plus one.
  for (const wchar_t* root = drives; *root != L'\0'; root += wcslen(root) + 1) {
    HTREEITEM item = InsertItem(TVI_ROOT, root, topLevelText(std::wstring(root)));
    if (item != nullptr && hasContentsToShow(root, showFiles_)) AddPlaceholder(item);
  }
  return true;
}

// Adds the contents of `path` below `item` without removing what is there, so OnItemExpanded
// clears the old children first. Folders come before files because InsertItem always appends.
void FolderTree::ListFolder(HTREEITEM item, const std::wstring& path) {
  FolderListing listing;
  listFolder(withTrailingBackslash(path), showFiles_, filter_, listing);
  BusyListing busy(Handle());
  for (const std::wstring& folder : listing.folders) {
    // Only the last component becomes the item's text, as ItemPath supplies the rest from the
    // parents: C:\A\B is shown as B.
    HTREEITEM child = InsertItem(item, folder, folder.substr(folder.find_last_of(L'\\') + 1));
    if (child != nullptr && hasContentsToShow(folder, showFiles_)) AddPlaceholder(child);
  }
  for (const std::wstring& file : listing.files) InsertItem(item, file, file.substr(file.find_last_of(L'\\') + 1));
}

// Looks up two icons for `path`, closed for the normal state and open for the selected one. If
// either lookup fails, nothing is inserted, lastError_ is set and null comes back, so callers
// check before adding a placeholder.
HTREEITEM FolderTree::InsertItem(HTREEITEM parent, const std::wstring& path, const std::wstring& text) {
  // Indexes only: asking for the icon handles would make two icons per item to destroy.
  SHFILEINFOW closed{}, open{};
  if (SHGetFileInfoW(path.c_str(), 0, &closed, sizeof closed, SHGFI_SYSICONINDEX | SHGFI_SMALLICON) == 0 ||
      SHGetFileInfoW(path.c_str(), 0, &open, sizeof open, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON) == 0) {
    lastError_ = L"Error Gettting SystemFileInfo!";
    return nullptr;
  }
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // The cast is harmless to `text`: the control copies the string on insertion and does not write
  // to it.
  insert.item.pszText = const_cast<wchar_t*>(text.c_str());
  insert.item.iImage = closed.iIcon;
  insert.item.iSelectedImage = open.iIcon;
  return TreeView_InsertItem(Handle(), &insert);
}

// An empty child gives the item its expand button without the folder having been listed.
// OnItemExpanded removes it when the folder is opened.
void FolderTree::AddPlaceholder(HTREEITEM item) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = item;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<wchar_t*>(L"");
  TreeView_InsertItem(Handle(), &insert);
}

void FolderTree::DeleteChildren(HTREEITEM item) {
  for (HTREEITEM child = TreeView_GetChild(Handle(), item); child != nullptr;) {
    // Fetched before the deletion, after which the child's handle can no longer be asked for its
    // sibling.
    HTREEITEM next = TreeView_GetNextSibling(Handle(), child);
    TreeView_DeleteItem(Handle(), child);
    child = next;
  }
}

std::wstring FolderTree::ItemText(HTREEITEM item) const {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = buffer.data();
    query.cchTextMax = int(buffer.size());
    if (!TreeView_GetItem(Handle(), &query)) return std::wstring();
    std::wstring text(buffer.data());
    // A text that fills the buffer may have been cut off, so it is accepted only with room to
    // spare. With 261 places, 259 characters are returned at once, while 260 double the buffer to
    // 522 and the text is read again.
    if (text.size() + 1 < buffer.size()) return text;
    buffer.resize(buffer.size() * 2);
  }
}

// Climbs from the item to the top, putting each text in front, so that the list reads from the
// drive down. A null item yields no texts at all.
std::wstring FolderTree::ItemPath(HTREEITEM item) const {
  std::vector<std::wstring> texts;
  for (HTREEITEM at = item; at != nullptr; at = TreeView_GetParent(Handle(), at))
    texts.insert(texts.begin(), ItemText(at));
  return joinItemPath(texts);
}

bool FolderTree::PathExists(const std::wstring& path) const {
  std::wstring upper = topLevelText(upperCased(path));
  bool listed = false;
  for (HTREEITEM top = TreeView_GetRoot(Handle()); top != nullptr && !listed;
       top = TreeView_GetNextSibling(Handle(), top)) {
    const std::wstring text = upperCased(ItemText(top));
    // The path must begin with the text of some top-level item. An empty text is ruled out because
    // it would match the start of any path.
    listed = !text.empty() && upper.compare(0, text.size(), text) == 0;
  }
  if (!listed) return false;
  // A folder's own attributes tell that it exists, as the device name "nul" inside it
  // would; a file of that name does not count.
  const DWORD attributes = GetFileAttributesW(withTrailingBackslash(upper).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FolderTree::SelectPath(const std::wstring& path) {
  if (!PathExists(path)) return false;
  HTREEITEM parent = TVI_ROOT;
  HTREEITEM found = nullptr;
  // From here on every way out must pass the SetRedraw(true) below, or the tree would stay frozen;
  // that is why a failed search breaks out of the loop instead of returning.
  SetRedraw(false);
  for (const std::wstring& component : lookupComponents(path)) {
    found = nullptr;
    for (HTREEITEM child = parent == TVI_ROOT ? TreeView_GetRoot(Handle()) : TreeView_GetChild(Handle(), parent);
         child != nullptr; child = TreeView_GetNextSibling(Handle(), child)) {
      if (upperCased(ItemText(child)) == component) {
        found = child;
        break;
      }
    }
    // A component that is not in the tree ends the walk with `found` null: nothing is selected and
    // the result is false, but the folders opened on the way stay open.
    if (found == nullptr) break;
    // The tree view tells of an expansion only the first time; resetting the item makes
    // the next one list the folder afresh.
    if ((TreeView_GetItemState(Handle(), found, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0) {
      TreeView_Expand(Handle(), found, TVE_EXPAND);
      TreeView_Expand(Handle(), found, TVE_COLLAPSE | TVE_COLLAPSERESET);
      // The reset has removed the children, and an item without any cannot be expanded.
      AddPlaceholder(found);
    }
    // Opening the item runs OnItemExpanded, which lists the folder; the next turn of the loop
    // searches the children made here.
    TreeView_Expand(Handle(), found, TVE_EXPAND);
    parent = found;
  }
  if (found != nullptr) TreeView_SelectItem(Handle(), found);
  SetRedraw(true);
  return found != nullptr;
}

void FolderTree::SetRedraw(bool on) {
  SendMessageW(Handle(), WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on) InvalidateRect(Handle(), nullptr, TRUE);
}

HTREEITEM FolderTree::FirstSelected() const { return asItem(firstSelected(*this)); }
HTREEITEM FolderTree::NextSelected(HTREEITEM item) const { return asItem(nextSelected(*this, asId(item))); }
std::size_t FolderTree::SelectedCount() const { return selectedCount(*this); }

// The displayed order is that of the tree's open rows from top to bottom: items inside closed
// folders are not part of it.
TreeItem FolderTree::firstDisplayed() const { return asId(TreeView_GetRoot(Handle())); }
TreeItem FolderTree::nextDisplayed(TreeItem item) const {
  return asId(TreeView_GetNextVisible(Handle(), asItem(item)));
}
TreeItem FolderTree::previousDisplayed(TreeItem item) const {
  return asId(TreeView_GetPrevVisible(Handle(), asItem(item)));
}
bool FolderTree::isSelected(TreeItem item) const {
  return (TreeView_GetItemState(Handle(), asItem(item), TVIS_SELECTED) & TVIS_SELECTED) != 0;
}
// Changes only this item's selected state, which several items may have at once. makeCurrent
// instead moves the control's own single selection.
void FolderTree::setSelected(TreeItem item, bool selected) {
  TreeView_SetItemState(Handle(), asItem(item), selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
}
TreeItem FolderTree::current() const { return asId(TreeView_GetSelection(Handle())); }
void FolderTree::makeCurrent(TreeItem item) { TreeView_SelectItem(Handle(), asItem(item)); }

// Posted, so the owner reads the selection only after the mouse message that changed it has been
// dealt with.
void FolderTree::Notify() {
  if (owner_ != nullptr) PostMessageW(owner_, message_, 0, 0);
}

// Reads the keys from the mouse message itself. WM_KEYDOWN carries no such flags, which is why
// OnKeyDown asks GetKeyState.
HeldKeys FolderTree::KeysOf(WPARAM wParam) {
  HeldKeys keys;
  keys.shift = (wParam & MK_SHIFT) != 0;
  keys.control = (wParam & MK_CONTROL) != 0;
  return keys;
}

HTREEITEM FolderTree::ItemAt(LPARAM lParam) const {
  TVHITTESTINFO hit{};
  hit.pt.x = GET_X_LPARAM(lParam);
  hit.pt.y = GET_Y_LPARAM(lParam);
  HTREEITEM item = TreeView_HitTest(Handle(), &hit);
  // Only the icon, the label and the state icon count as the item. A press on the expand button or
  // beside the text gives null and is left to the control.
  return (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) != 0 ? item : nullptr;
}

bool FolderTree::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_LBUTTONDOWN: result = OnLeftButtonDown(wParam, lParam); return true;
    case WM_LBUTTONUP: result = OnLeftButtonUp(wParam, lParam); return true;
    case WM_MOUSEMOVE: result = OnMouseMove(wParam, lParam); return true;
    case WM_RBUTTONDOWN: result = OnRightButtonDown(wParam, lParam); return true;
    case WM_KEYDOWN: result = OnKeyDown(wParam, lParam); return true;
    default: return false;
  }
}

LRESULT FolderTree::OnLeftButtonDown(WPARAM wParam, LPARAM lParam) {
  HTREEITEM item = ItemAt(lParam);
  if (item == nullptr) return Default(WM_LBUTTONDOWN, wParam, lParam);
  // A press on an item is not passed to the control, whose own handling would apply its single
  // selection; the focus it would have taken is therefore set by hand.
  SetFocus(Handle());
  // Held so that the release is seen wherever the pointer goes.
  SetCapture(Handle());
  if (selection_.press(asId(item), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), KeysOf(wParam))) Notify();
  return 0;
}

LRESULT FolderTree::OnLeftButtonUp(WPARAM wParam, LPARAM lParam) {
  // The capture may belong to another window or to none if the press missed the items, so it is
  // released only when this tree holds it.
  if (GetCapture() == Handle()) ReleaseCapture();
  if (selection_.release(KeysOf(wParam))) Notify();
  return Default(WM_LBUTTONUP, wParam, lParam);
}

LRESULT FolderTree::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  // A drag drops the click that waited for the release; nothing is dragged.
  selection_.move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
  return Default(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT FolderTree::OnRightButtonDown(WPARAM wParam, LPARAM lParam) {
  if (HTREEITEM item = ItemAt(lParam)) selection_.rightPress(asId(item));
  return Default(WM_RBUTTONDOWN, wParam, lParam);
}

// Up and Down alone concern the selection. With Shift held, selection_ does all the work and the
// control does not see the key, as it would move its single selection as well.
LRESULT FolderTree::OnKeyDown(WPARAM wParam, LPARAM lParam) {
  if (wParam != VK_UP && wParam != VK_DOWN) return Default(WM_KEYDOWN, wParam, lParam);
  const bool down = wParam == VK_DOWN;
  if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    selection_.shiftArrow(down);
    return 0;
  }
  // The control moves its current item between these two calls, so selection_ is told once before
  // the move and once after it; the order matters.
  selection_.plainArrow(down);
  const LRESULT result = Default(WM_KEYDOWN, wParam, lParam);
  selection_.plainArrowAfter();
  return result;
}

bool FolderTree::OnReflectedNotify(NMHDR& header, LRESULT& result) {
  switch (header.code) {
    case TVN_ITEMEXPANDINGW: OnItemExpanding(reinterpret_cast<const NMTREEVIEWW&>(header)); break;
    case TVN_ITEMEXPANDEDW: OnItemExpanded(reinterpret_cast<const NMTREEVIEWW&>(header)); break;
    // Each deleted item, including those removed when a folder closes or the tree is emptied, is
    // forgotten here, so that selection_ does not hold on to a dead handle.
    case TVN_DELETEITEMW: selection_.forget(asId(reinterpret_cast<const NMTREEVIEWW&>(header).itemOld.hItem)); break;
    case TVN_BEGINDRAGW:
    case TVN_BEGINRDRAGW: break;  // nothing is dragged
    case NM_SETFOCUS:
    // OnCustomDraw colours selected items by whether the tree has the focus, so gaining or losing
    // it calls for a repaint.
    case NM_KILLFOCUS: InvalidateRect(Handle(), nullptr, TRUE); break;
    case NM_CUSTOMDRAW: result = OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW&>(header)); return true;
    default: return false;
  }
  // For TVN_ITEMEXPANDING zero also means that the expansion or collapse may go ahead.
  result = 0;
  return true;
}

LRESULT FolderTree::OnCustomDraw(NMTVCUSTOMDRAW& draw) {
  // Without this answer the control would send no notification for the single items, and the
  // colours below would never be set.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  // Without the focus the selected items would be drawn on the face colour, which some
  // desktops make almost white; the shadow colour keeps a selection of several visible.
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && GetFocus() != Handle() &&
      isSelected(asId(reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec)))) {
    draw.clrText = GetSysColor(COLOR_BTNTEXT);
    draw.clrTextBk = GetSysColor(COLOR_BTNSHADOW);
  }
  return CDRF_DODEFAULT;
}

void FolderTree::OnItemExpanding(const NMTREEVIEWW& change) {
  if ((change.action & TVE_COLLAPSE) == 0) return;
  // Nothing inside a closed folder stays selected.
  std::vector<HTREEITEM> pending{TreeView_GetChild(Handle(), change.itemNew.hItem)};
  // Each entry in `pending` is the first item of a row of siblings; the inner loop runs along the
  // row and queues the first child of each item that has any. A folder without children starts
  // with a null entry, which the inner loop passes over.
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    for (; item != nullptr; item = TreeView_GetNextSibling(Handle(), item)) {
      if (isSelected(asId(item))) setSelected(asId(item), false);
      if (HTREEITEM child = TreeView_GetChild(Handle(), item)) pending.push_back(child);
    }
  }
}

// An opened folder loses its placeholder or old children and is listed from disk. A closed one
// drops its children and gets a placeholder back, which keeps its expand button.
void FolderTree::OnItemExpanded(const NMTREEVIEWW& change) {
  HTREEITEM item = change.itemNew.hItem;
  if ((change.action & TVE_EXPAND) != 0) {
    DeleteChildren(item);
    ListFolder(item, ItemPath(item));
  } else if ((change.action & TVE_COLLAPSE) != 0) {
    DeleteChildren(item);
    AddPlaceholder(item);
  }
}

}  // namespace oz::converter
