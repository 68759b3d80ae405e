// The trees' own multiple selection against a fake platform tree that behaves as the
// real one does: one current item, which the platform selects when it becomes current
// and deselects when another does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tree_selection.hpp"

namespace {

using namespace oz::converter;

// Items named by one letter; capitals are folders. The tree:
//   A (open): a b c
//   B (closed): d
//   e f
class FakeTree : public DisplayedItems {
 public:
  FakeTree() {
    add('A', 0);
    for (char c : {'a', 'b', 'c'}) add(c, 'A');
    add('B', 0);
    add('d', 'B');
    add('e', 0);
    add('f', 0);
    open['A'] = true;
  }

  TreeItem firstDisplayed() const override { return order_.front(); }
  TreeItem nextDisplayed(TreeItem item) const override {
    std::vector<TreeItem> shown = displayed();
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
      if (shown[i] == item) return shown[i + 1];
    return kNoItem;
  }
  TreeItem previousDisplayed(TreeItem item) const override {
    std::vector<TreeItem> shown = displayed();
    for (std::size_t i = 1; i < shown.size(); ++i)
      if (shown[i] == item) return shown[i - 1];
    return kNoItem;
  }
  bool isSelected(TreeItem item) const override { return selected.count(item) != 0 && selected.at(item); }
  void setSelected(TreeItem item, bool on) override { selected[item] = on; }
  TreeItem current() const override { return current_; }
  void makeCurrent(TreeItem item) override {
    if (current_ != kNoItem) selected[current_] = false;
    current_ = item;
    if (item != kNoItem) selected[item] = true;
  }

  // The selected items in display order, as letters; the current item in brackets.
  std::string shown() const {
    std::string out;
    for (TreeItem item = firstSelected(*this); item != kNoItem; item = nextSelected(*this, item)) out += char(item);
    if (current_ != kNoItem) out += std::string("[") + char(current_) + "]";
    return out;
  }

  std::map<TreeItem, bool> open;
  std::map<TreeItem, bool> selected;

 private:
  void add(char name, char parent) {
    order_.push_back(TreeItem(name));
    parent_[TreeItem(name)] = TreeItem(parent);
  }
  std::vector<TreeItem> displayed() const {
    std::vector<TreeItem> shown;
    for (TreeItem item : order_) {
      const TreeItem parent = parent_.at(item);
      if (parent == kNoItem || (open.count(parent) && open.at(parent))) shown.push_back(item);
    }
    return shown;
  }
  std::vector<TreeItem> order_;
  std::map<TreeItem, TreeItem> parent_;
  TreeItem current_ = kNoItem;
};

// One user action on the tree, written as a short word: "a" a click on a, "^a" with
// Ctrl, "+a" with Shift, "pa" press on a, "r" release, "r+" release with Shift held,
// "m" a move beyond the drag distance, "s" a move within it, "Ra" a right press on a,
// "v"/"^" Down/Up, "+v"/"+^" Down/Up with Shift, "L"/"U" lock and unlock, "x" an
// item's selected state set outside any click (as the platform leaves it).
struct Scenario {
  const char* what;
  bool multiple;
  std::vector<std::string> actions;
  const char* expected;  // the selected items and the current one
  int notifications;     // selection changes the owner is told of
};

int play(FakeTree& tree, TreeSelection& selection, const std::vector<std::string>& actions) {
  int told = 0;
  for (const std::string& a : actions) {
    const TreeItem last = TreeItem(a.back());
    if (a == "+v" || a == "+^") {
      selection.shiftArrow(a == "+v");
    } else if (a.size() == 2 && a[0] == '^') {
      told += selection.click(last, {false, true});
    } else if (a.size() == 2 && a[0] == '+') {
      told += selection.click(last, {true, false});
    } else if (a.size() == 2 && a[0] == 'p') {
      told += selection.press(last, 10, 10, {});
    } else if (a == "r" || a == "r+") {
      told += selection.release({a == "r+", false});
    } else if (a == "m") {
      selection.move(10, 20, 4, 4);
    } else if (a == "s") {
      EXPECT_EQ(selection.move(13, 12, 4, 4), kNoItem);
    } else if (a.size() == 2 && a[0] == 'R') {
      selection.rightPress(last);
    } else if (a == "v" || a == "^") {
      const TreeItem next = selection.plainArrow(a == "v");
      if (next != kNoItem) tree.makeCurrent(next);  // what the platform tree does next
      selection.plainArrowAfter();
    } else if (a == "L" || a == "U") {
      selection.setLocked(a == "L");
    } else {
      told += selection.click(last, {});
    }
  }
  return told;
}

// Plays each scenario on a fresh tree and checks what it leaves selected and what the owner
// was told.
template <std::size_t N>
void playEach(const Scenario (&scenarios)[N]) {
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    FakeTree tree;
    TreeSelection selection(tree);
    selection.setMultiple(s.multiple);
    EXPECT_EQ(play(tree, selection, s.actions), s.notifications);
    EXPECT_EQ(tree.shown(), s.expected);
  }
}

TEST(TreeSelection, ClicksWithAndWithoutModifiers) {
  const Scenario scenarios[] = {
      {"a plain click selects only the item", true, {"a", "c"}, "c[c]", 2},
      {"Ctrl adds an item and makes it current", true, {"a", "^c"}, "ac[c]", 2},
      {"Ctrl on a selected item takes it out, the others stay", true, {"a", "^b", "^c", "^b"}, "ac[c]", 4},
      {"Ctrl on the current selected item takes it out", true, {"a", "^c", "^c"}, "a[c]", 3},
      {"Shift selects from the anchor", true, {"b", "+e"}, "bcBe[e]", 2},
      {"Shift upwards from the anchor", true, {"e", "+a"}, "abcBe[a]", 2},
      {"Shift keeps the anchor", true, {"b", "+e", "+a"}, "ab[a]", 3},
      {"Shift after Ctrl: the Ctrl item is the anchor", true, {"^c", "+e"}, "cBe[e]", 2},
      {"Shift with no anchor takes the current item", true, {"Rb", "+c"}, "bc[c]", 1},
      {"Shift with nothing current selects only the item", true, {"+c"}, "c[c]", 1},
      {"single selection: Ctrl selects only the item", false, {"a", "^c"}, "c[c]", 2},
      {"single selection: Shift selects only the item", false, {"a", "+e"}, "e[e]", 2},
      {"locked: clicks change nothing", true, {"a", "L", "c", "^e", "+f", "U"}, "a[a]", 1},
      {"unlocked again", true, {"a", "L", "c", "U", "c"}, "c[c]", 2},
  };
  playEach(scenarios);
}

TEST(TreeSelection, PressOnASelectedItemWaitsForTheRelease) {
  const Scenario scenarios[] = {
      {"press on an unselected item clicks at once", true, {"a", "^c", "pe"}, "e[e]", 3},
      {"press and release on one of several keeps only it", true, {"a", "^c", "pa"}, "ac[c]", 2},
      {"... after the release", true, {"a", "^c", "pa", "r"}, "a[a]", 3},
      {"a small move does not drop the click", true, {"a", "^c", "pa", "s", "r"}, "a[a]", 3},
      {"a drag keeps the selection", true, {"a", "^c", "pa", "m", "r"}, "ac[c]", 2},
      {"the keys at release count", true, {"b", "^e", "pe", "r+"}, "bcBe[e]", 3},
      {"a release without a press does nothing", true, {"a", "r"}, "a[a]", 1},
  };
  playEach(scenarios);
  FakeTree tree;
  TreeSelection selection(tree);
  selection.setMultiple(true);
  play(tree, selection, {"a", "pa"});
  EXPECT_EQ(selection.move(30, 10, 4, 4), TreeItem('a'));  // the item the drag began on
  EXPECT_EQ(selection.move(60, 10, 4, 4), kNoItem);        // once only
}

TEST(TreeSelection, RightPressAndArrowKeys) {
  const Scenario scenarios[] = {
      {"right press moves a single selection", true, {"a", "Rc"}, "c[c]", 1},
      {"right press leaves a multiple selection", true, {"a", "^c", "Re"}, "ac[c]", 2},
      {"Down moves a single selection", true, {"a", "v"}, "b[b]", 1},
      {"Down drops a multiple selection", true, {"a", "^c", "v"}, "B[B]", 2},
      {"Down skips what a closed folder holds", true, {"B", "v"}, "e[e]", 1},
      {"Up at the top stays", true, {"A", "^"}, "A[A]", 1},
      {"Shift+Down stretches from the anchor", true, {"a", "+v", "+v"}, "abc[c]", 1},
      {"Shift+Up after Shift+Down shrinks", true, {"a", "+v", "+v", "+^"}, "ab[b]", 1},
      {"Shift+Up past the anchor", true, {"b", "+v", "+^", "+^"}, "ab[a]", 1},
      {"Shift at the bottom stays", true, {"f", "+v"}, "f[f]", 1},
      {"the anchor follows plain arrows", true, {"a", "v", "+v"}, "bc[c]", 1},
  };
  playEach(scenarios);
}

TEST(TreeSelection, OnlyDisplayedItemsCount) {
  FakeTree tree;
  TreeSelection selection(tree);
  selection.setMultiple(true);
  play(tree, selection, {"a", "^e"});
  tree.selected[TreeItem('d')] = true;  // inside the closed folder B
  EXPECT_EQ(tree.shown(), "ae[e]");
  EXPECT_EQ(selectedCount(tree), 2u);
  tree.open['A'] = false;  // a closed folder's selected items no longer count
  EXPECT_EQ(tree.shown(), "e[e]");
  selection.forget(TreeItem('a'));  // the anchor's item is deleted
  play(tree, selection, {"+f"});    // the current item is the anchor now
  EXPECT_EQ(tree.shown(), "ef[f]");
}

}  // namespace
