#pragma once
// A plain tree of display rows, and the controller that shows one in a tree
// control: expansion, the selection with wrap-around, type-to-filter through
// the fuzzy matcher and executing a row. The control's own state (which
// rows are hidden, expanded, selected) is kept here, in the rows' order; a
// node's children get their rows only when first needed (expanded,
// filtered, selected).
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "features/navigable_items.h"
#include "foundation/events.h"

namespace corvane {

class TTreeNode {
public:
  enum Flag : uint8_t { kSelected = 0, kBoldText = 1, kBoldSecondText = 2, kGreyText = 3 };

  explicit TTreeNode(TTreeNode* parent = nullptr) : parent_(parent) {}
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  // Appends node to parent's children and makes parent its parent.
  static TTreeNode* AddChild(TTreeNode& parent, std::unique_ptr<TTreeNode> node);
  TTreeNode* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  bool HasChildren() const { return !children_.empty(); }
  TTreeNode* Child(size_t index) const { return children_[index].get(); }
  // Flags above 7 are ignored.
  void Include(unsigned flag) {
    if (flag < 8) flags_ = static_cast<uint8_t>(flags_ | (1u << flag));
  }
  bool Has(unsigned flag) const { return flag < 8 && (flags_ >> flag & 1u) != 0; }

  std::string Text;
  std::string SecondText;
  int ImageIndex = -1;
  std::shared_ptr<INavigableItem> Data;
  TTextSpans Matches;
  TTextSpans SecondMatches;
  std::any Payload;

private:
  TTreeNode* parent_;
  std::vector<std::unique_ptr<TTreeNode>> children_;
  uint8_t flags_ = 0;
};

class TTreeModel {
public:
  // Never shown.
  TTreeNode& Root() { return root_; }
  TTreeNode* Selected = nullptr;

private:
  TTreeNode root_;
};

class TTreeController {
public:
  TTreeController() = default;
  TTreeController(const TTreeController&) = delete;
  TTreeController& operator=(const TTreeController&) = delete;

  // Replaces (and frees) the model unless it is the same; hides the search
  // box, reloads, then selects the model's selected node or, with
  // select-first-on-load, the first row.
  void SetModel(std::unique_ptr<TTreeModel> model);
  TTreeModel* Model() const { return model_.get(); }
  void SetSelectFirstOnLoad(bool value) { select_first_on_load_ = value; }
  void SetTypeToFilter(bool value) { type_to_filter_ = value; }
  // Siblings in the order of their texts, ignoring case (ties keep the
  // model's order); applies from the next SetModel. Off at creation.
  void SetAutoSort(bool value) { auto_sort_ = value; }
  bool AutoSort() const { return auto_sort_; }
  // The nodes that have rows so far.
  size_t InitializedCount() const { return rows_.size(); }
  // Empties the rows without freeing the model.
  void Clear();

  // Rows in display order: not filtered out, every ancestor expanded.
  std::vector<TTreeNode*> VisibleNodes() const;
  bool IsVisible(const TTreeNode* node) const;
  bool IsExpanded(const TTreeNode* node) const;
  void SetExpanded(const TTreeNode* node, bool expanded);
  void ExpandAll(bool expanded);
  // Depth below the root: 0 for a root node.
  int Level(const TTreeNode* node) const;

  TTreeNode* Selected() const { return selected_; }
  TTreeNode* Focused() const { return focused_; }
  void Select(TTreeNode* node);
  void SelectFirst();
  // Wraps to the first row after the last; without a selection, the first.
  void SelectNext();
  // Wraps to the last row before the first; without a selection, the first.
  void SelectPrevious();

  // Shows only rows that match or hold a match (expanded), keeps the
  // matched spans and selects the first match.
  void SetFilterText(const std::string& text);
  const std::string& FilterText() const { return filter_text_; }
  // The spans the filter matched in the node's text; empty when none.
  TTextSpans FilterMatches(const TTreeNode* node) const;
  bool SearchVisible() const { return search_visible_; }
  void SetSearchVisible(bool visible);
  const std::string& SearchEditText() const { return search_edit_; }

  // A character typed in the tree; true when consumed.
  bool KeyPress(char ch);
  enum class Key { Enter, Escape };
  // A key pressed in the tree; true when consumed.
  bool KeyDown(Key key);
  void DoubleClick(TTreeNode* node);

  halvik::TEvent<TTreeNode*> OnSelectionChanged;
  halvik::TEvent<TTreeNode*> OnExecute;

private:
  struct Row {
    TTreeNode* node;
    int32_t parent;  // -1 for a root node
    int32_t level;
    bool expanded = false;
    bool filtered = false;
    bool loaded = false;  // its children have rows
  };
  void Reload();
  // Gives the children of the row at index their rows, right after it.
  void Load(size_t index);
  void LoadAll();
  // The node's row, made with its ancestors' when needed; -1 for a node
  // outside the model.
  int32_t EnsureRow(const TTreeNode* node);
  std::vector<TTreeNode*> ChildrenInOrder(const TTreeNode& node) const;
  int32_t IndexOf(const TTreeNode* node) const;
  bool RowVisible(size_t index) const;
  bool Filter(size_t index, const IPatternMatcher& matcher, TTreeNode*& first_match);
  void Focus(TTreeNode* node);

  std::unique_ptr<TTreeModel> model_;
  std::vector<Row> rows_;  // depth first, a node before its children
  std::unordered_map<const TTreeNode*, int32_t> index_;
  TTreeNode* selected_ = nullptr;
  TTreeNode* focused_ = nullptr;
  std::string filter_text_;
  std::unordered_map<const TTreeNode*, TTextSpans> filter_matches_;
  std::string search_edit_;
  bool search_visible_ = false;
  bool type_to_filter_ = true;
  bool select_first_on_load_ = true;
  bool auto_sort_ = false;
};

}  // namespace corvane
