// The selection rules of the folder trees. Every walk goes over the displayed items
// only, from the top, so an item that was deleted or hidden in a closed folder is never
// touched again.
#include "tree_selection.hpp"

#include <cstdlib>

namespace oz::converter {

TreeItem firstSelected(const DisplayedItems& items) {
  for (TreeItem item = items.firstDisplayed(); item != kNoItem; item = items.nextDisplayed(item))
    if (items.isSelected(item)) return item;
  return kNoItem;
}

// The search starts below `after`, which need not be selected itself but has to be a displayed
// item for the walk to go on from it.
TreeItem nextSelected(const DisplayedItems& items, TreeItem after) {
  if (after == kNoItem) return kNoItem;
  for (TreeItem item = items.nextDisplayed(after); item != kNoItem; item = items.nextDisplayed(item))
    if (items.isSelected(item)) return item;
  return kNoItem;
}

std::size_t selectedCount(const DisplayedItems& items) {
  std::size_t count = 0;
  // Each step resumes where the last one stopped, so the count takes a single pass over the
  // displayed items.
  for (TreeItem item = firstSelected(items); item != kNoItem; item = nextSelected(items, item)) ++count;
  return count;
}

void TreeSelection::reset() {
  anchor_ = kNoItem;
  pressed_ = kNoItem;
  pending_ = false;
}

// To be called for an item that is going away: a remembered handle would otherwise be used by a
// later shift click or release. A pending click goes with its pressed item.
void TreeSelection::forget(TreeItem item) {
  if (anchor_ == item) anchor_ = kNoItem;
  if (pressed_ == item) {
    pressed_ = kNoItem;
    pending_ = false;
  }
}

// With keepCurrent the current item stays current but still loses its selected state, as the walk
// covers it too.
void TreeSelection::clearSelection(bool keepCurrent) {
  if (!keepCurrent) items_.makeCurrent(kNoItem);
  for (TreeItem item = items_.firstDisplayed(); item != kNoItem; item = items_.nextDisplayed(item))
    if (items_.isSelected(item)) items_.setSelected(item, false);
}

// Selects everything between the two items, in either order, and deselects the rest. With A to E
// displayed, anchor D and item B: B opens the range, C is inside, D closes it, and A and E are
// cleared.
void TreeSelection::selectRange(TreeItem anchor, TreeItem item) {
  bool anchorShown = false;
  bool itemShown = false;
  for (TreeItem at = items_.firstDisplayed(); at != kNoItem; at = items_.nextDisplayed(at)) {
    anchorShown = anchorShown || at == anchor;
    itemShown = itemShown || at == item;
  }
  if (!itemShown) return;
  // An anchor that is not displayed would leave the range open to the bottom of the tree, so the
  // range shrinks to the item alone. The stored anchor_ is not changed.
  if (!anchorShown) anchor = item;
  items_.makeCurrent(item);
  bool inside = false;
  for (TreeItem at = items_.firstDisplayed(); at != kNoItem; at = items_.nextDisplayed(at)) {
    const bool end = at == anchor || at == item;
    bool select = inside;
    if (end && !inside) {
      select = true;
      // When both ends are the same item no second end will come to close the range, so it is not
      // opened.
      inside = anchor != item;
    } else if (end) {
      inside = false;
    }
    if (select)
      items_.setSelected(at, true);
    else if (items_.isSelected(at))
      items_.setSelected(at, false);
  }
}

bool TreeSelection::click(TreeItem item, HeldKeys keys) {
  if (locked_ || item == kNoItem) return false;
  if (keys.shift && multiple_) {
    // A shift click keeps an existing anchor, so repeated ones stretch or shrink the range from
    // the same place.
    if (anchor_ == kNoItem) anchor_ = items_.current();
    selectRange(anchor_, item);
  } else if (keys.control && multiple_) {
    const TreeItem previous = items_.current();
    const bool previousSelected = previous != kNoItem && items_.isSelected(previous);
    if (items_.isSelected(item)) {
      items_.setSelected(item, false);
    } else {
      items_.makeCurrent(item);
      items_.setSelected(item, true);
    }
    // Making another item current took the selected state from the one before.
    if (previousSelected && previous != item) items_.setSelected(previous, true);
    if (anchor_ == kNoItem) anchor_ = item;
  } else {
    clearSelection(false);
    items_.makeCurrent(item);
    items_.setSelected(item, true);
    anchor_ = item;
  }
  return true;
}

bool TreeSelection::press(TreeItem item, int x, int y, HeldKeys keys) {
  pressed_ = item;
  pressX_ = x;
  pressY_ = y;
  // A press on a selected item waits for the release, because clicking at once would reduce a
  // multiple selection to one item before it could be dragged.
  if (item != kNoItem && items_.isSelected(item)) {
    pending_ = true;
    return false;
  }
  pending_ = false;
  return click(item, keys);
}

bool TreeSelection::release(HeldKeys keys) {
  bool changed = false;
  if (pending_) changed = click(pressed_, keys);
  pending_ = false;
  pressed_ = kNoItem;
  return changed;
}

TreeItem TreeSelection::move(int x, int y, int dragWidth, int dragHeight) {
  if (pressed_ == kNoItem) return kNoItem;
  // Moving exactly the given distance is not yet a drag: with a width of 4, 4 pixels stay a click
  // and 5 start dragging. Either axis is enough.
  if (std::abs(x - pressX_) <= dragWidth && std::abs(y - pressY_) <= dragHeight) return kNoItem;
  const TreeItem dragged = pressed_;
  // Dropping the pending click keeps the selection as it was, and clearing the pressed item means
  // the drag is reported once.
  pending_ = false;
  pressed_ = kNoItem;
  return dragged;
}

void TreeSelection::rightPress(TreeItem item) {
  // With two or more items selected, the current item is left alone so that the selection
  // survives.
  if (item != kNoItem && selectedCount(items_) < 2) items_.makeCurrent(item);
}

bool TreeSelection::shiftArrow(bool down) {
  const TreeItem current = items_.current();
  if (current == kNoItem) return false;
  const TreeItem neighbour = down ? items_.nextDisplayed(current) : items_.previousDisplayed(current);
  if (neighbour == kNoItem) return false;
  // Both states are read before makeCurrent, which can itself change them.
  const bool currentSelected = items_.isSelected(current);
  const bool neighbourSelected = items_.isSelected(neighbour);
  items_.makeCurrent(neighbour);
  // Stepping back into the range leaves the item just left deselected by the platform:
  // the range shrinks. Anything else stretches it from the anchor.
  if (!neighbourSelected || !currentSelected) selectRange(anchor_, neighbour);
  return true;
}

TreeItem TreeSelection::plainArrow(bool down) {
  const TreeItem current = items_.current();
  if (current == kNoItem) return kNoItem;
  const TreeItem neighbour = down ? items_.nextDisplayed(current) : items_.previousDisplayed(current);
  // At either end of the tree nothing is cleared. Otherwise the neighbour is only returned, and
  // making it current is left to the caller.
  if (neighbour != kNoItem) clearSelection(true);
  return neighbour;
}

}  // namespace oz::converter
