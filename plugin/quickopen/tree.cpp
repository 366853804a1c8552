/*
 * Keeps a lazily built flat row list over a node tree and answers visibility, selection and filter
 * questions from it. Parent links are row numbers, so an insertion has to renumber both those
 * links and the node-to-row map, and the three must agree before anything looks a node up.
 * Expanding, selecting or filtering first creates the rows it needs and then changes flags on
 * them. Selection changes and executed nodes leave through two events.
 */
#include "quickopen/tree.h"

#include <algorithm>
#include <cctype>

#include "host/ascii.h"

#include "foundation/utils.h"

namespace corvane {

// Children are held by unique_ptr, so a node keeps its address when the vector grows and the
// returned pointer stays good while the parent lives. The node must not be null.
TTreeNode* TTreeNode::AddChild(TTreeNode& parent, std::unique_ptr<TTreeNode> node) {
  node->parent_ = &parent;
  parent.children_.push_back(std::move(node));
  return parent.children_.back().get();
}

void TTreeController::SetModel(std::unique_ptr<TTreeModel> model) {
  if (model.get() == model_.get()) return;
  // This frees the old model while rows_ still points into it; nothing may read the rows until
  // Reload has cleared them.
  model_ = std::move(model);
  SetSearchVisible(false);
  Reload();
  TTreeNode* wanted = model_ ? model_->Selected : nullptr;
  if (wanted && EnsureRow(wanted) >= 0) {
    // Select makes rows but expands nothing, so the ancestors are opened here to bring the node
    // into view. The root has no row and ends the walk.
    for (TTreeNode* up = wanted->Parent(); up && up != &model_->Root(); up = up->Parent()) SetExpanded(up, true);
    Select(wanted);
  } else if (select_first_on_load_) {
    SelectFirst();
  }
}

void TTreeController::Clear() {
  rows_.clear();
  index_.clear();
  filter_matches_.clear();
  selected_ = focused_ = nullptr;
}

// Sorts a copy of the pointers; the model's own order is untouched.
std::vector<TTreeNode*> TTreeController::ChildrenInOrder(const TTreeNode& node) const {
  std::vector<TTreeNode*> children;
  children.reserve(node.ChildCount());
  for (size_t i = 0; i < node.ChildCount(); ++i) children.push_back(node.Child(i));
  if (auto_sort_)
    std::stable_sort(children.begin(), children.end(), [](const TTreeNode* a, const TTreeNode* b) {
      return host::CompareTextAscii(a->Text, b->Text) < 0;
    });
  return children;
}

// Makes rows for the top level only. Deeper rows come from Load.
void TTreeController::Reload() {
  Clear();
  if (!model_) return;
  for (TTreeNode* child : ChildrenInOrder(model_->Root())) {
    index_[child] = static_cast<int32_t>(rows_.size());
    rows_.push_back({child, -1, 0});
  }
}

// Inserting in the middle moves later rows, so row numbers and Row references taken before a call
// may be wrong after it.
void TTreeController::Load(size_t index) {
  if (rows_[index].loaded) return;
  rows_[index].loaded = true;
  std::vector<TTreeNode*> children = ChildrenInOrder(*rows_[index].node);
  if (children.empty()) return;
  // Unloaded, the row has no descendants yet: its children go right after it.
  const auto at = static_cast<int32_t>(index) + 1;
  const auto count = static_cast<int32_t>(children.size());
  // Parents at or past the insertion point are about to move. With rows A, B and B's child C
  // (parent 1), loading two children of A gives at = 1 and count = 2, so C's parent becomes 3,
  // where B lands.
  for (Row& row : rows_)
    if (row.parent >= at) row.parent += count;
  std::vector<Row> added;
  added.reserve(children.size());
  for (TTreeNode* child : children) added.push_back({child, static_cast<int32_t>(index), rows_[index].level + 1});
  rows_.insert(rows_.begin() + at, added.begin(), added.end());
  for (size_t i = static_cast<size_t>(at); i < rows_.size(); ++i) index_[rows_[i].node] = static_cast<int32_t>(i);
}

void TTreeController::LoadAll() {
  // Rows added by a load come after it, so one pass reaches them all.
  for (size_t i = 0; i < rows_.size(); ++i) Load(i);
}

// May insert rows, which makes row numbers obtained earlier stale. The root itself gives -1, as it
// has no row.
int32_t TTreeController::EnsureRow(const TTreeNode* node) {
  if (!model_ || !node) return -1;
  if (int32_t index = IndexOf(node); index >= 0) return index;
  std::vector<const TTreeNode*> path;
  for (const TTreeNode* up = node; up != &model_->Root(); up = up->Parent()) {
    if (!up) return -1;  // not in this model
    path.push_back(up);
  }
  // Runs from the outermost ancestor inwards, because a child has no row until its parent is
  // loaded. For a path of three it loads entries 2 and 1; entry 0 is the node itself, whose
  // children are not needed.
  for (size_t i = path.size(); i-- > 1;) {
    int32_t index = IndexOf(path[i]);
    if (index < 0) return -1;
    Load(static_cast<size_t>(index));
  }
  return IndexOf(node);
}

int32_t TTreeController::IndexOf(const TTreeNode* node) const {
  auto it = index_.find(node);
  return it == index_.end() ? -1 : it->second;
}

// Walks up the parent links, so one collapsed or filtered ancestor hides the whole subtree
// whatever the row's own flags say.
bool TTreeController::RowVisible(size_t index) const {
  if (rows_[index].filtered) return false;
  for (int32_t up = rows_[index].parent; up >= 0; up = rows_[static_cast<size_t>(up)].parent) {
    const Row& row = rows_[static_cast<size_t>(up)];
    if (row.filtered || !row.expanded) return false;
  }
  return true;
}

std::vector<TTreeNode*> TTreeController::VisibleNodes() const {
  std::vector<TTreeNode*> nodes;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (RowVisible(i)) nodes.push_back(rows_[i].node);
  return nodes;
}

bool TTreeController::IsVisible(const TTreeNode* node) const {
  int32_t index = IndexOf(node);
  return index >= 0 && RowVisible(static_cast<size_t>(index));
}

bool TTreeController::IsExpanded(const TTreeNode* node) const {
  int32_t index = IndexOf(node);
  return index >= 0 && rows_[static_cast<size_t>(index)].expanded;
}

void TTreeController::SetExpanded(const TTreeNode* node, bool expanded) {
  // Collapsing needs no new row: a node without one already counts as collapsed. Null and foreign
  // nodes give -1 and stop before node is dereferenced below.
  int32_t index = expanded ? EnsureRow(node) : IndexOf(node);
  if (index < 0 || !node->HasChildren()) return;
  if (expanded) Load(static_cast<size_t>(index));
  rows_[static_cast<size_t>(index)].expanded = expanded;
}

void TTreeController::ExpandAll(bool expanded) {
  // Needed before expanding, since the loop below reaches just the nodes that have rows.
  if (expanded) LoadAll();
  for (Row& row : rows_)
    if (row.node->HasChildren()) row.expanded = expanded;
}

int TTreeController::Level(const TTreeNode* node) const {
  if (!model_ || !node) return -1;
  // Starts at -1 and gains one per step up: a top-level node takes one step and gives 0, its child
  // gives 1, the root itself -1.
  int level = -1;
  for (const TTreeNode* up = node; up != &model_->Root(); up = up->Parent(), ++level)
    if (!up) return -1;
  return level;
}

void TTreeController::Focus(TTreeNode* node) {
  // Stored before the event so that handlers reading Focused() see the new node.
  focused_ = node;
  OnSelectionChanged.Invoke(node);
}

// Null clears the selection; a node outside the model leaves it as it was. The event fires only
// when the focus really moves.
void TTreeController::Select(TTreeNode* node) {
  if (node && EnsureRow(node) < 0) return;
  selected_ = node;
  if (node != focused_) Focus(node);
}

void TTreeController::SelectFirst() {
  auto nodes = VisibleNodes();
  if (!nodes.empty()) Select(nodes.front());
}

void TTreeController::SelectNext() {
  auto nodes = VisibleNodes();
  // The last visible row has no successor, so it falls through to SelectFirst, as does a selection
  // that is now hidden.
  for (size_t i = 0; selected_ && i + 1 < nodes.size(); ++i)
    if (nodes[i] == selected_) return Select(nodes[i + 1]);
  SelectFirst();
}

void TTreeController::SelectPrevious() {
  auto nodes = VisibleNodes();
  if (!selected_ || nodes.empty()) return SelectFirst();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i] == selected_) return Select(i > 0 ? nodes[i - 1] : nodes.back());
  // The selection is no longer shown: there is no row before it.
  Select(nodes.back());
}

void TTreeController::SetFilterText(const std::string& text) {
  if (text == filter_text_) return;
  filter_text_ = text;
  filter_matches_.clear();
  if (text.empty()) {
    // Lifts the filter but keeps the expansion that filtering caused.
    for (Row& row : rows_) row.filtered = false;
    return;
  }
  ui::TPatternMatcher matcher(halvik::Utf8ToUtf16(text), " .");
  // The filter visits every node.
  LoadAll();
  TTreeNode* first_match = nullptr;
  // Starts at top-level rows; Filter recurses into the rest. No rows are inserted from here on, so
  // the row numbers it holds stay valid.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].parent < 0) Filter(i, matcher, first_match);
  if (first_match) Select(first_match);
}

// Visits the row and its whole subtree; true when any of them matched.
bool TTreeController::Filter(size_t index, const IPatternMatcher& matcher, TTreeNode*& first_match) {
  TTreeNode* node = rows_[index].node;
  TTextSpans spans;
  const bool matches = matcher.Match(halvik::Utf8ToUtf16(node->Text), spans) > 0;
  if (matches) {
    filter_matches_[node] = std::move(spans);
    if (!first_match) first_match = node;
  }
  bool descendant = false;
  // Deeper levels directly after the row form its subtree; the parent test picks out direct
  // children. The |= calls Filter even after a match, where || would skip later siblings and leave
  // their filtered flags stale.
  for (size_t child = index + 1; child < rows_.size() && rows_[child].level > rows_[index].level; ++child)
    if (rows_[child].parent == static_cast<int32_t>(index)) descendant |= Filter(child, matcher, first_match);
  rows_[index].filtered = !(matches || descendant);
  if (!rows_[index].filtered && node->HasChildren()) rows_[index].expanded = true;
  return matches || descendant;
}

TTextSpans TTreeController::FilterMatches(const TTreeNode* node) const {
  auto it = filter_matches_.find(node);
  return it == filter_matches_.end() ? TTextSpans() : it->second;
}

void TTreeController::SetSearchVisible(bool visible) { search_visible_ = visible; }

bool TTreeController::KeyPress(char ch) {
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  if (search_visible_) return false;
  if (type_to_filter_) {
    SetSearchVisible(true);
    // Seeds the search box with the typed character; rows are not filtered until SetFilterText is
    // called.
    search_edit_ = std::string(1, ch);
  }
  return true;
}

bool TTreeController::KeyDown(Key key) {
  switch (key) {
    case Key::Enter:
      if (!focused_) return false;
      OnExecute.Invoke(focused_);
      return true;
    case Key::Escape:
      // With no search box to close, Escape is reported as unhandled so the caller can use it.
      if (!search_visible_) return false;
      SetSearchVisible(false);
      search_edit_.clear();
      return true;
  }
  return false;
}

void TTreeController::DoubleClick(TTreeNode* node) {
  if (node) OnExecute.Invoke(node);
}

}  // namespace corvane
