#include "syntax/tree.h"

#include <limits>

#include "utils/panic.h"

namespace syntax {

bool tree_entries_eq(std::span<const TreeEntry> a, std::span<const TreeEntry> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TreeEntry& x = a[i];
    const TreeEntry& y = b[i];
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

void TreeBuilder::start_node(NodeKind kind) {
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    utils::panic("syntax tree has too many entries");
  }
  std::uint32_t index = checkpoint();
  entries_.push_back(TreeEntry::node(kind, distance_to_open(index)));
  open_.push_back(index);
}

void TreeBuilder::add_token(lexer::TokenKind kind, std::uint8_t payload,
                            source::SourcePos position, std::uint32_t length) {
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    utils::panic("syntax tree has too many entries");
  }
  entries_.push_back(TreeEntry::token(kind, payload, distance_to_open(checkpoint()), position, length));
}

void TreeBuilder::close(std::uint32_t node, std::uint32_t end) {
  TreeEntry& e = entries_[node];
  if (!e.is_node()) utils::panic("cannot close a token entry");
  if (e.span != 0) utils::panic("finish_node_at on a node that already has a length");
  if (end <= node || end > entries_.size()) utils::panic("subtree length would be 0");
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
  if (index >= entries_.size()) utils::panic("set_node_kind past the end of the tree");
  TreeEntry& e = entries_[index];
  if (!e.is_node()) utils::panic("set_node_kind on a token entry");
  if (e.node_kind() != NodeKind::None) utils::panic("set_node_kind on a node that has a kind");
  e.kind = static_cast<std::uint8_t>(kind);
}

void TreeBuilder::start_node_at(std::uint32_t index, NodeKind kind) {
  if (index >= entries_.size()) utils::panic("start_node_at past the end of the tree");
  if (!entries_[index].is_node()) utils::panic("start_node_at on a token entry");
  if (!open_.empty() && open_.back() >= index) {
    utils::panic("start_node_at with an open node at or after the index");
  }
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    utils::panic("syntax tree has too many entries");
  }
  entries_[index].parent_distance = 1;
  entries_.insert(entries_.begin() + index, TreeEntry::node(kind, distance_to_open(index)));
  open_.push_back(index);
}

void TreeBuilder::truncate(std::uint32_t checkpoint) {
  if (checkpoint > entries_.size()) utils::panic("truncate past the end of the tree");
  entries_.resize(checkpoint);
  while (!open_.empty() && open_.back() >= checkpoint) open_.pop_back();
}

std::vector<TreeEntry> TreeBuilder::finish_tree() && {
  if (!open_.empty()) utils::panic("finish_tree called with open nodes");
  open_.clear();
  return std::move(entries_);
}

}  // namespace syntax
