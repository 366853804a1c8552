#include "utils/fst.h"

#include <algorithm>
#include <cstring>

#include "utils/ascii.h"

namespace utils::fst {
namespace {

// Node: flags (bit 0: final), the final output when final, the arc count, then
// per arc its label, output and target address, all numbers as LEB128.
// Trailer: root address, key count (8 bytes each, little-endian), "FST1".
constexpr char kMagic[4] = {'F', 'S', 'T', '1'};
constexpr size_t kTrailer = 8 + 8 + sizeof kMagic;

void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(uint8_t(v) | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

// Reads a LEB128 number at `at`; past the end or over 64 bits reads as 0 and
// moves `at` to the end, so a damaged map reads as ending early.
uint64_t get_varint(std::span<const uint8_t> bytes, size_t& at) {
  uint64_t v = 0;
  for (unsigned shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    uint8_t b = bytes[at++];
    v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  at = bytes.size();
  return 0;
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t get_u64(std::span<const uint8_t> bytes, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(bytes[at + i]) << (8 * i);
  return v;
}

}  // namespace

Builder::Builder(size_t reserve) {
  out_.reserve(reserve);
  pending_.emplace_back();
}

uint64_t Builder::compile(const Node& node) {
  scratch_.clear();
  scratch_.push_back(char(node.final ? 1 : 0));
  if (node.final) put_varint(scratch_, node.final_output);
  put_varint(scratch_, node.arcs.size());
  for (const Arc& a : node.arcs) {
    scratch_.push_back(char(a.label));
    put_varint(scratch_, a.output);
    put_varint(scratch_, a.target);
  }
  auto [it, fresh] = registry_.try_emplace(scratch_, out_.size());
  if (fresh) out_.insert(out_.end(), scratch_.begin(), scratch_.end());
  return it->second;
}

void Builder::freeze_from(size_t depth) {
  while (pending_.size() > depth) {
    uint64_t address = compile(pending_.back());
    pending_.pop_back();
    pending_.back().arcs.back().target = address;
  }
}

std::optional<Error> Builder::insert(std::string_view key, uint64_t value) {
  if (any_ && key <= std::string_view(last_)) {
    return Error{"key out of order: \"" + std::string(key) + "\" after \"" + last_ + "\""};
  }
  size_t prefix = 0;
  while (prefix < key.size() && prefix < last_.size() && key[prefix] == last_[prefix]) ++prefix;
  freeze_from(prefix + 1);

  // Keep on each shared arc the part of its output that both keys need; the
  // rest moves one node down, onto everything that continues the earlier keys.
  for (size_t d = 0; d < prefix; ++d) {
    Arc& arc = pending_[d].arcs.back();
    uint64_t common = std::min(arc.output, value);
    uint64_t extra = arc.output - common;
    arc.output = common;
    value -= common;
    if (extra) {
      Node& below = pending_[d + 1];
      for (Arc& a : below.arcs) a.output += extra;
      if (below.final) below.final_output += extra;
    }
  }

  if (key.size() == prefix) {  // only the empty first key
    pending_.back().final = true;
    pending_.back().final_output = value;
  } else {
    for (size_t d = prefix; d < key.size(); ++d) {
      pending_[d].arcs.push_back({uint8_t(key[d]), d == prefix ? value : 0, 0});
      pending_.emplace_back();
    }
    pending_.back().final = true;
  }
  last_.assign(key);
  any_ = true;
  ++count_;
  return std::nullopt;
}

std::vector<uint8_t> Builder::finish() {
  freeze_from(1);
  uint64_t root = compile(pending_.front());
  std::vector<uint8_t> out = std::move(out_);
  put_u64(out, root);
  put_u64(out, count_);
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  out_.clear();
  pending_.assign(1, Node{});
  last_.clear();
  any_ = false;
  count_ = 0;
  registry_.clear();
  return out;
}

Result<Map> Map::open(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTrailer || std::memcmp(bytes.data() + bytes.size() - sizeof kMagic, kMagic, sizeof kMagic) != 0) {
    return Error{"not a transducer map"};
  }
  size_t body = bytes.size() - kTrailer;
  Map m;
  m.root_ = get_u64(bytes, body);
  m.count_ = size_t(get_u64(bytes, body + 8));
  if (m.root_ >= body) return Error{"transducer map root out of range"};
  m.bytes_ = bytes.first(body);
  return m;
}

Map::NodeView Map::node(uint64_t address) const {
  NodeView n;
  if (address >= bytes_.size()) return n;
  n.address = address;
  size_t at = size_t(address);
  n.final = bytes_[at++] & 1;
  if (n.final) n.final_output = get_varint(bytes_, at);
  uint64_t count = get_varint(bytes_, at);
  // Each arc takes at least three bytes; more than fit is damage.
  n.arc_count = uint32_t(std::min<uint64_t>(count, (bytes_.size() - at) / 3));
  n.arcs_at = at;
  return n;
}

Map::ArcView Map::arc(size_t at) const {
  ArcView a{};
  if (at >= bytes_.size()) return {0, 0, bytes_.size(), bytes_.size()};
  a.label = bytes_[at++];
  a.output = get_varint(bytes_, at);
  a.target = get_varint(bytes_, at);
  a.next_at = at;
  return a;
}

std::optional<uint64_t> Map::get(std::string_view key) const {
  if (count_ == 0) return std::nullopt;
  NodeView n = node(root_);
  uint64_t out = 0;
  for (char c : key) {
    size_t at = n.arcs_at;
    bool found = false;
    for (uint32_t i = 0; i < n.arc_count; ++i) {
      ArcView a = arc(at);
      if (a.label == uint8_t(c)) {
        if (a.target >= n.address) return std::nullopt;
        out += a.output;
        n = node(a.target);
        found = true;
        break;
      }
      if (a.label > uint8_t(c)) break;
      at = a.next_at;
    }
    if (!found) return std::nullopt;
  }
  if (!n.final) return std::nullopt;
  return out + n.final_output;
}

SubsequenceAutomaton::State SubsequenceAutomaton::step(State s, uint8_t byte) const {
  if (s == query_.size()) return s;
  return ascii::lower(char(byte)) == ascii::lower(query_[s]) ? s + 1 : s;
}

}  // namespace utils::fst
