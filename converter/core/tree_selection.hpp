// The folder trees' own multiple selection, kept on top of a platform tree that knows
// only one selected item. The platform tree lends its items' selected state and its
// current item; everything else (the anchor of a Shift range, the click decided on
// release, the drag that drops it, the lock) lives here, so that the rules are tested
// against a fake tree without a window.
//
// The selected items are the displayed items (those whose ancestors are all expanded) in
// the selected state, in display order, top to bottom. A selected item inside a closed
// folder does not count; closing a folder deselects what is inside it anyway.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oz::converter {

using TreeItem = std::uintptr_t;
constexpr TreeItem kNoItem = 0;

// What the selection needs of a platform tree.
class DisplayedItems {
 public:
  virtual ~DisplayedItems() = default;
  virtual TreeItem firstDisplayed() const = 0;
  virtual TreeItem nextDisplayed(TreeItem item) const = 0;  // kNoItem after the last
  virtual TreeItem previousDisplayed(TreeItem item) const = 0;
  virtual bool isSelected(TreeItem item) const = 0;
  virtual void setSelected(TreeItem item, bool selected) = 0;
  virtual TreeItem current() const = 0;
  // Makes `item` current, or no item for kNoItem. As the platform tree does, the new
  // current item becomes selected and the one before loses its selected state.
  virtual void makeCurrent(TreeItem item) = 0;
};

TreeItem firstSelected(const DisplayedItems& items);
TreeItem nextSelected(const DisplayedItems& items, TreeItem after);
std::size_t selectedCount(const DisplayedItems& items);

struct HeldKeys {
  bool shift = false;
  bool control = false;
};

class TreeSelection {
 public:
  explicit TreeSelection(DisplayedItems& items) : items_(items) {}

  void setMultiple(bool multiple) { multiple_ = multiple; }
  bool multiple() const { return multiple_; }
  void setLocked(bool locked) { locked_ = locked; }
  bool locked() const { return locked_; }
  TreeItem anchor() const { return anchor_; }

  // The tree was emptied: no anchor, nothing pressed.
  void reset();
  // An item is about to be deleted: forget it wherever it is remembered.
  void forget(TreeItem item);

  // Clears the selected state of every displayed item; without `keepCurrent` no item
  // is current afterwards.
  void clearSelection(bool keepCurrent);
  // Makes `item` current and selects exactly the displayed items from the anchor to it,
  // both included. An anchor that is not displayed counts as the item itself.
  void selectRange(TreeItem anchor, TreeItem item);

  // A click on an item with the keys held. False when the tree is locked and nothing
  // changed; true when the selection was rearranged and the owner is to be told.
  bool click(TreeItem item, HeldKeys keys);

  // Left button pressed on an item: a click on an unselected item happens at once (true,
  // owner to be told); on a selected item it waits for the release, so that pressing
  // into a multiple selection to drag it does not destroy it.
  bool press(TreeItem item, int x, int y, HeldKeys keys);
  // Left button released: performs a click that waited (true, owner to be told).
  bool release(HeldKeys keys);
  // Pointer moved: once it leaves the drag rectangle around the press point, the waiting
  // click is dropped and the pressed item returned, for the begin-drag notification.
  TreeItem move(int x, int y, int dragWidth, int dragHeight);

  // Right button pressed on an item: with fewer than two selected, it becomes current.
  void rightPress(TreeItem item);

  // Up or Down with Shift: moves the current item and stretches or shrinks the range
  // from the anchor. False when there is nothing above or below.
  bool shiftArrow(bool down);
  // Up or Down without Shift, before the platform tree moves its current item: when
  // there is an item to move to, clears the selection and returns that item; at either
  // end nothing changes.
  TreeItem plainArrow(bool down);
  // ... and after it: the new current item is the anchor.
  void plainArrowAfter() { anchor_ = items_.current(); }

 private:
  DisplayedItems& items_;
  bool multiple_ = false;
  bool locked_ = false;
  TreeItem anchor_ = kNoItem;
  TreeItem pressed_ = kNoItem;
  int pressX_ = 0;
  int pressY_ = 0;
  bool pending_ = false;
};

}  // namespace oz::converter
