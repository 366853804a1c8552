// A finite-state-transducer map from byte keys to 64-bit values: built once
// from sorted keys into compact bytes (shared suffixes stored once), then
// searched by key or streamed in key order through an automaton.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/result.h"

namespace utils::fst {

// Builds the map's bytes. Keys must come in strictly ascending byte order;
// a value is split along its key's path as the minimum of the values below.
class Builder {
 public:
  // `reserve` is the output buffer's starting capacity.
  explicit Builder(size_t reserve = 10240);
  // An error when `key` does not sort after the previous key.
  std::optional<Error> insert(std::string_view key, uint64_t value);
  // The finished bytes; the builder is empty afterwards.
  std::vector<uint8_t> finish();

 private:
  struct Arc {
    uint8_t label;
    uint64_t output;
    uint64_t target;  // address of a compiled node
  };
  struct Node {
    bool final = false;
    uint64_t final_output = 0;
    std::vector<Arc> arcs;  // the last arc's target is the next pending node
  };

  uint64_t compile(const Node& node);
  void freeze_from(size_t depth);

  std::vector<uint8_t> out_;
  std::vector<Node> pending_;  // pending_[d] is the node at depth d of the last key
  std::string last_;
  bool any_ = false;
  size_t count_ = 0;
  std::unordered_map<std::string, uint64_t> registry_;  // node bytes -> address
  std::string scratch_;
};

// A deterministic automaton over key bytes; `State` is a small value.
//   State start() const; State step(State, uint8_t) const; bool is_match(State) const;
//   bool can_match(State) const;   // false prunes the branch

// Accepts every key.
struct AlwaysMatch {
  using State = uint8_t;
  State start() const { return 0; }
  State step(State s, uint8_t) const { return s; }
  bool is_match(State) const { return true; }
  bool can_match(State) const { return true; }
};

// Accepts the keys that hold the query as a subsequence, ASCII letters
// compared case-insensitively; the state is the number of query bytes matched.
class SubsequenceAutomaton {
 public:
  using State = uint32_t;
  explicit SubsequenceAutomaton(std::string_view query) : query_(query) {}
  State start() const { return 0; }
  State step(State s, uint8_t byte) const;
  bool is_match(State s) const { return s == query_.size(); }
  // Every state can still reach the end, so no branch is pruned.
  bool can_match(State) const { return true; }

 private:
  std::string_view query_;
};

// A read-only view of built bytes; the bytes must outlive the map.
class Map {
 public:
  Map() = default;
  // Checks the trailer; bytes not made by Builder give an error text.
  static Result<Map> open(std::span<const uint8_t> bytes);
  std::optional<uint64_t> get(std::string_view key) const;
  size_t size() const { return count_; }

  // Reads the node at `address`; arcs are visited in label order.
  // Arcs point only to nodes written before their own: readers skip any arc
  // that does not, so even damaged bytes end every walk.
  struct NodeView {
    uint64_t address = 0;
    bool final = false;
    uint64_t final_output = 0;
    uint32_t arc_count = 0;
    size_t arcs_at = 0;  // offset of the first arc
  };
  struct ArcView {
    uint8_t label;
    uint64_t output;
    uint64_t target;
    size_t next_at;  // offset of the following arc
  };
  NodeView node(uint64_t address) const;
  ArcView arc(size_t at) const;
  uint64_t root() const { return root_; }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t root_ = 0;
  size_t count_ = 0;
};

// The keys of a map that an automaton accepts, in ascending byte order.
template <class Automaton>
class Stream {
 public:
  Stream(const Map& map, const Automaton& automaton) : map_(&map), aut_(automaton) {
    if (map.size() == 0) return;
    auto s = aut_.start();
    if (!aut_.can_match(s)) return;
    auto n = map_->node(map_->root());
    frames_.push_back({n, 0, n.arcs_at, 0, s, false});
  }

  // The next accepted key and its value; false at the end. `key` stays valid
  // until the next call.
  bool next(std::string_view& key, uint64_t& value) {
    // A map holds size() keys; damaged bytes cannot make a walk yield more.
    if (yielded_ == map_->size()) return false;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (!f.visited_final) {
        f.visited_final = true;
        if (f.node.final && aut_.is_match(f.state)) {
          key = key_;
          value = f.output + f.node.final_output;
          ++yielded_;
          return true;
        }
      }
      if (f.next_arc == f.node.arc_count) {
        frames_.pop_back();
        if (!key_.empty()) key_.pop_back();
        continue;
      }
      auto a = map_->arc(f.arc_at);
      f.next_arc++;
      f.arc_at = a.next_at;
      if (a.target >= f.node.address) continue;
      auto s = aut_.step(f.state, a.label);
      if (!aut_.can_match(s)) continue;
      uint64_t out = f.output + a.output;
      auto n = map_->node(a.target);
      key_.push_back(char(a.label));
      frames_.push_back({n, 0, n.arcs_at, out, s, false});
    }
    return false;
  }

 private:
  struct Frame {
    Map::NodeView node;
    uint32_t next_arc;
    size_t arc_at;
    uint64_t output;  // sum of the outputs on the path to this node
    typename Automaton::State state;
    bool visited_final;
  };
  const Map* map_;
  Automaton aut_;
  std::vector<Frame> frames_;
  std::string key_;
  size_t yielded_ = 0;
};

// Merges streams into one: each distinct key once, ascending, with the
// (stream number, value) pairs of the streams that hold it, in stream order.
template <class Automaton>
class Union {
 public:
  struct Hit {
    size_t stream;
    uint64_t value;
  };

  explicit Union(std::vector<Stream<Automaton>> streams) : streams_(std::move(streams)) {
    heads_.resize(streams_.size());
    for (size_t i = 0; i < streams_.size(); ++i) {
      if (advance(i)) push(i);
    }
  }

  bool next(std::string_view& key, std::span<const Hit>& hits) {
    hits_.clear();
    if (heap_.empty()) return false;
    current_ = heads_[heap_.front()].key;
    while (!heap_.empty() && heads_[heap_.front()].key == current_) {
      std::pop_heap(heap_.begin(), heap_.end(), later());
      size_t i = heap_.back();
      heap_.pop_back();
      hits_.push_back({i, heads_[i].value});
    }
    // The heap yields equal keys by stream number, so hits_ is in stream order.
    for (const Hit& h : hits_) {
      if (advance(h.stream)) push(h.stream);
    }
    key = current_;
    hits = hits_;
    return true;
  }

 private:
  struct Head {
    std::string key;
    uint64_t value = 0;
  };
  bool advance(size_t i) {
    std::string_view k;
    if (!streams_[i].next(k, heads_[i].value)) return false;
    heads_[i].key.assign(k);
    return true;
  }
  void push(size_t i) {
    heap_.push_back(i);
    std::push_heap(heap_.begin(), heap_.end(), later());
  }

  std::vector<Stream<Automaton>> streams_;
  std::vector<Head> heads_;
  // Min-heap of live streams by (head key, stream number).
  std::vector<size_t> heap_;
  struct Later {
    const std::vector<Head>* heads;
    bool operator()(size_t a, size_t b) const {
      int c = (*heads)[a].key.compare((*heads)[b].key);
      return c != 0 ? c > 0 : a > b;
    }
  };
  Later later() const { return Later{&heads_}; }
  std::vector<Hit> hits_;
  std::string current_;
};

}  // namespace utils::fst
