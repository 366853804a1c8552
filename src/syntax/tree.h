// The flat syntax tree: one pre-ordered vector of fixed-size entries (nodes
// and tokens) with relative parent links and subtree lengths, and the
// append-only builder that the parser drives.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "lexer/token_kind.h"
#include "source/positions.h"
#include "syntax/node_kind.h"

namespace syntax {

// One entry: a node (tag 0) or a token (tag 1). Fields that a variant does
// not use stay 0.
struct TreeEntry {
  static constexpr std::uint8_t kNodeTag = 0;
  static constexpr std::uint8_t kTokenTag = 1;

  std::uint8_t tag = kNodeTag;
  std::uint8_t kind = 0;     // NodeKind or TokenKind
  std::uint8_t payload = 0;  // tokens only
  // Index of the entry minus index of its parent; 0 when it has none.
  std::uint32_t parent_distance = 0;
  // Node: entries from the node through its subtree's end (0 while open).
  // Token: its SourcePos.
  std::uint32_t span = 0;
  std::uint32_t token_length = 0;  // tokens only, in bytes

  static constexpr TreeEntry node(NodeKind kind, std::uint32_t parent_distance) {
    return {kNodeTag, static_cast<std::uint8_t>(kind), 0, parent_distance, 0, 0};
  }
  static constexpr TreeEntry token(lexer::TokenKind kind, std::uint8_t payload,
                                   std::uint32_t parent_distance, source::SourcePos position,
                                   std::uint32_t length) {
    return {kTokenTag, static_cast<std::uint8_t>(kind), payload, parent_distance, position.value,
            length};
  }

  bool is_node() const { return tag == kNodeTag; }
  bool is_token() const { return tag == kTokenTag; }
  NodeKind node_kind() const { return static_cast<NodeKind>(kind); }
  lexer::TokenKind token_kind() const { return static_cast<lexer::TokenKind>(kind); }
  std::uint32_t subtree_length() const { return span; }
  source::SourcePos position() const { return {span}; }
  std::uint32_t length() const { return token_length; }
};
static_assert(std::is_trivially_copyable_v<TreeEntry>);
static_assert(sizeof(TreeEntry) == 16);

// Same length and pairwise equal entries: nodes by kind, parent distance and
// subtree length; tokens by kind, parent distance, position and length, and
// by payload only for the kinds that carry one.
bool tree_entries_eq(std::span<const TreeEntry> a, std::span<const TreeEntry> b);

// Misuse (see each operation) is an invariant violation and a fatal stop.
// Indices are those of the finished list. The nodes that start_node_at puts
// in front of a subtree wait in a run beside the list until the outermost is
// closed and something follows it, so that a left-deep chain of n operators
// or postfix steps costs O(n), not one shift of its subtree per step.
class TreeBuilder {
 public:
  TreeBuilder() = default;

  // The index the next entry will get.
  std::uint32_t checkpoint() const { return static_cast<std::uint32_t>(entries_.size() + run_nodes_.size()); }

  // Appends a node (possibly None) as a child of the innermost open node and
  // opens it.
  void start_node(NodeKind kind);
  // Appends a token as a child of the innermost open node.
  void add_token(lexer::TokenKind kind, std::uint8_t payload, source::SourcePos position,
                 std::uint32_t length);
  // Closes the innermost open node at the current end.
  void finish_node();
  // Closes the innermost open node with its subtree ending before `end`.
  void finish_node_at(std::uint32_t end);
  // Gives a node opened as None its kind.
  void set_node_kind(std::uint32_t index, NodeKind kind);
  // Wraps the node at `index` (whose subtree must run to the end, with no
  // open node at or after it) in a new open node of `kind`.
  void start_node_at(std::uint32_t index, NodeKind kind);
  // Drops every entry from `checkpoint` on, and the nodes opened there; nodes
  // open before it must not have been closed since.
  void truncate(std::uint32_t checkpoint);
  // The finished list; requires that no node is open.
  std::vector<TreeEntry> finish_tree() &&;

  std::span<const TreeEntry> entries() const {
    settle(0);
    return entries_;
  }
  std::size_t open_nodes() const { return open_.size(); }

  friend bool operator==(const TreeBuilder& a, const TreeBuilder& b) {
    return a.open_ == b.open_ && tree_entries_eq(a.entries(), b.entries());
  }

 private:
  // Nodes that belong right before entries_[anchor]: run_nodes_ from
  // `first` to the next run's, innermost first.
  struct Run {
    std::uint32_t anchor;
    std::uint32_t first;
  };
  // Where an index lies: run_nodes_[node] of runs_[run], or entries_[entry].
  struct Place {
    std::uint32_t run;
    std::uint32_t node;
    std::uint32_t entry;
    bool in_run() const { return run != kNone; }
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::uint32_t distance_to_open(std::uint32_t index) const;
  void close(std::uint32_t node, std::uint32_t end);
  std::uint32_t run_end(std::size_t run) const {
    return run + 1 < runs_.size() ? runs_[run + 1].first : static_cast<std::uint32_t>(run_nodes_.size());
  }
  const TreeEntry& outermost(std::size_t run) const { return run_nodes_[run_end(run) - 1]; }
  Place place_of(std::uint32_t index) const;
  TreeEntry& at(std::uint32_t index);
  void check_room() const;
  // Puts the nodes of runs_[first] on into entries_.
  void settle(std::size_t first) const;
  // Settles the runs whose outermost node is closed, before an entry is added.
  void settle_closed();

  // Mutable: reading the list settles the runs; the entries in order stay the same.
  mutable std::vector<TreeEntry> entries_;
  mutable std::vector<Run> runs_;  // anchors increasing; runs nest, each inside the one before
  mutable std::vector<TreeEntry> run_nodes_;
  std::vector<std::uint32_t> open_;  // innermost last
};

}  // namespace syntax
