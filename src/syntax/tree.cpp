/*
 * Keeps the tree in two stores, the main list and the runs of wrapping nodes, and makes them look
 * like one pre-ordered list. Callers pass indices of the finished list; place_of() turns them into
 * a spot in either store, and settle() merges runs back in. Appending first settles runs that are
 * closed, start_node_at() extends or begins a run, and truncate() and finish_tree() settle
 * everything. The open stack holds finished-list indices, which settling does not change.
 */
#include "syntax/tree.h"

#include <algorithm>
#include <limits>

#include "utils/panic.h"

namespace syntax {

bool tree_entries_eq(std::span<const TreeEntry> a, std::span<const TreeEntry> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TreeEntry& x = a[i];
    const TreeEntry& y = b[i];
    // The tag tells how to read kind and span, so equal numbers in a node and a token do not count
    // as a match.
    if (x.tag != y.tag || x.kind != y.kind || x.parent_distance != y.parent_distance ||
        x.span != y.span) {
      return false;
    }
    if (x.is_token()) {
      if (x.token_length != y.token_length) return false;
      if (lexer::has_payload(x.token_kind()) && x.payload != y.payload) return false;
    }
  }
  return true;
}

std::uint32_t TreeBuilder::distance_to_open(std::uint32_t index) const {
  return open_.empty() ? 0 : index - open_.back();
}

// For example, with one run of two nodes at anchor 1, index 1 is run node 1 (the outermost), index
// 2 is run node 0, and index 3 is entries_[1], since two run nodes lie ahead of it.
TreeBuilder::Place TreeBuilder::place_of(std::uint32_t index) const {
  for (std::uint32_t r = 0; r < runs_.size(); ++r) {
    // runs_[r].first nodes of the runs before lie ahead of its anchor.
    std::uint32_t first = runs_[r].anchor + runs_[r].first;
    if (index < first) return {kNone, kNone, index - runs_[r].first};
    std::uint32_t end = run_end(r);
    if (index < first + (end - runs_[r].first)) return {r, end - 1 - (index - first), kNone};
  }
  return {kNone, kNone, index - static_cast<std::uint32_t>(run_nodes_.size())};
}

TreeEntry& TreeBuilder::at(std::uint32_t index) {
  Place place = place_of(index);
  return place.in_run() ? run_nodes_[place.node] : entries_[place.entry];
}

// Keeps the count within 32 bits and every index below kNone, which marks an unused field of a
// Place.
void TreeBuilder::check_room() const {
  if (entries_.size() + run_nodes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    utils::panic("syntax tree has too many entries");
  }
}

void TreeBuilder::settle(std::size_t first) const {
  if (first >= runs_.size()) return;
  std::uint32_t from = runs_[first].anchor;
  std::vector<TreeEntry> tail;
  tail.reserve(entries_.size() - from + run_nodes_.size() - runs_[first].first);
  std::size_t r = first;
  auto put_runs_at = [&](std::size_t i) {
    for (; r < runs_.size() && runs_[r].anchor <= i; ++r) {
      // Runs are stored innermost first, but the list needs the outermost first, so the nodes are
      // copied in reverse.
      tail.insert(tail.end(), run_nodes_.rend() - run_end(r), run_nodes_.rend() - runs_[r].first);
    }
  };
  for (std::size_t i = from; i < entries_.size(); ++i) {
    put_runs_at(i);
    tail.push_back(entries_[i]);
  }
  put_runs_at(entries_.size());
  // Runs before `first` keep valid anchors, because anchors increase and nothing ahead of this one
  // moves.
  entries_.resize(from);
  entries_.insert(entries_.end(), tail.begin(), tail.end());
  run_nodes_.resize(runs_[first].first);
  runs_.resize(first);
}

// In "a(b^,c)" the comma settles the run of b^, while the run at a stays because its call is still
// open.
void TreeBuilder::settle_closed() {
  if (runs_.empty() || outermost(runs_.size() - 1).span == 0) return;
  // A closed run holds the later ones: the closed ones are the last.
  std::size_t first = runs_.size() - 1;
  while (first > 0 && outermost(first - 1).span != 0) --first;
  settle(first);
}

void TreeBuilder::start_node(NodeKind kind) {
  settle_closed();
  check_room();
  std::uint32_t index = checkpoint();
  entries_.push_back(TreeEntry::node(kind, distance_to_open(index)));
  open_.push_back(index);
}

void TreeBuilder::add_token(lexer::TokenKind kind, std::uint8_t payload,
                            source::SourcePos position, std::uint32_t length) {
  settle_closed();
  check_room();
  entries_.push_back(TreeEntry::token(kind, payload, distance_to_open(checkpoint()), position, length));
}

// Expects the innermost open node, since it pops the open stack. A span of 0 means open, so the
// length must be at least 1, the node itself included.
void TreeBuilder::close(std::uint32_t node, std::uint32_t end) {
  TreeEntry& e = at(node);
  if (!e.is_node()) utils::panic("cannot close a token entry");
  if (e.span != 0) utils::panic("finish_node_at on a node that already has a length");
  if (end <= node || end > checkpoint()) utils::panic("subtree length would be 0");
  e.span = end - node;
  open_.pop_back();
}

void TreeBuilder::finish_node() {
  if (open_.empty()) utils::panic("finish_node called without start_node");
  close(open_.back(), checkpoint());
}

void TreeBuilder::finish_node_at(std::uint32_t end) {
  if (open_.empty()) utils::panic("finish_node_at called without start_node");
  close(open_.back(), end);
}

void TreeBuilder::set_node_kind(std::uint32_t index, NodeKind kind) {
  if (index >= checkpoint()) utils::panic("set_node_kind past the end of the tree");
  TreeEntry& e = at(index);
  if (!e.is_node()) utils::panic("set_node_kind on a token entry");
  if (e.node_kind() != NodeKind::None) utils::panic("set_node_kind on a node that has a kind");
  e.kind = static_cast<std::uint8_t>(kind);
}

void TreeBuilder::start_node_at(std::uint32_t index, NodeKind kind) {
  if (index >= checkpoint()) utils::panic("start_node_at past the end of the tree");
  if (!at(index).is_node()) utils::panic("start_node_at on a token entry");
  if (!open_.empty() && open_.back() >= index) {
    utils::panic("start_node_at with an open node at or after the index");
  }
  check_room();
  TreeEntry node = TreeEntry::node(kind, distance_to_open(index));
  Place place = place_of(index);
  if (place.in_run() && place.node + 1 == run_end(place.run)) {
    // The next step of a chain: the later runs are inside the wrapped subtree.
    settle(place.run + 1);
    // This run is now the last one, so pushing at the back extends it. The former outermost node
    // becomes the direct child of the new one, hence distance 1.
    run_nodes_.back().parent_distance = 1;
    run_nodes_.push_back(node);
  } else {
    if (place.in_run()) settle(place.run);
    // Runs at or after the entry are inside its subtree.
    place = place_of(index);
    auto later = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.anchor >= place.entry; });
    settle(static_cast<std::size_t>(later - runs_.begin()));
    // A run anchored at this very entry stands before it, so settling that run moved the entry.
    // With two nodes at anchor 1, wrapping index 3 finds entry 1 before and entry 3 after.
    place = place_of(index);
    entries_[place.entry].parent_distance = 1;
    runs_.push_back({place.entry, static_cast<std::uint32_t>(run_nodes_.size())});
    run_nodes_.push_back(node);
  }
  open_.push_back(index);
}

void TreeBuilder::truncate(std::uint32_t checkpoint) {
  if (checkpoint > this->checkpoint()) utils::panic("truncate past the end of the tree");
  // With no runs left, finished-list indices equal positions in entries_, so the cut can be a
  // plain resize.
  settle(0);
  entries_.resize(checkpoint);
  while (!open_.empty() && open_.back() >= checkpoint) open_.pop_back();
}

std::vector<TreeEntry> TreeBuilder::finish_tree() && {
  if (!open_.empty()) utils::panic("finish_tree called with open nodes");
  settle(0);
  return std::move(entries_);
}

}  // namespace syntax
