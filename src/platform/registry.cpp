/*
 * Keeps the registry tree as one vector of nodes that refer to each other by index, and serves
 * Win32-shaped reads through small handle numbers. Building goes through walk, which finds or adds
 * each key of a path; reading goes from a handle through node_of to a node, then to its children
 * or values. Nodes stay in the vector after a deletion, so indexes keep their meaning and the live
 * flag tells that a key is gone. The mutex guards the handle table, not the tree, so building has
 * to end before other threads read.
 */
#include "platform/registry.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/ascii.h"

namespace platform {
namespace {

// Windows orders subkeys by their upper-cased names.
bool name_less(std::string_view a, std::string_view b) { return utils::ascii::compare_upper_ignore_case(a, b) < 0; }

}  // namespace

std::string Win32Error::message() const {
  std::string_view text;
  switch (code) {
    case kErrorSuccess: text = "The operation completed successfully."; break;
    case kErrorFileNotFound: text = "The system cannot find the file specified."; break;
    case 3: text = "The system cannot find the path specified."; break;
    case kErrorAccessDenied: text = "Access is denied."; break;
    case kErrorInvalidHandle: text = "The handle is invalid."; break;
    case kErrorBadFileType:
      text = "The file type being saved or retrieved has been blocked.";
      break;
    case kErrorNoMoreItems: text = "No more data is available."; break;
    // A number without a text still shows up: 87 gives "Unknown error (os error 87)".
    default: return fmt::format("Unknown error (os error {})", code);
  }
  return fmt::format("{} (os error {})", text, code);
}

bool reg_name_equal(std::string_view a, std::string_view b) noexcept { return utils::ascii::eq_ignore_case(a, b); }

// The order is fixed, because node_of, create_key and delete_key use 0 and 1 as the root indexes.
// A parent of kNone marks a root.
Registry::Registry() {
  nodes_.push_back(Node{"HKEY_CURRENT_USER", kNone});
  nodes_.push_back(Node{"HKEY_LOCAL_MACHINE", kNone});
}

// Binary search, which relies on children being sorted by name_less. The hit still has to be
// compared: looking for "B" among "A" and "C" lands on "C", which is no match.
uint32_t Registry::find_child(uint32_t node, std::string_view name) const {
  const auto& children = nodes_[node].children;
  auto it = std::lower_bound(children.begin(), children.end(), name,
                             [&](uint32_t c, std::string_view n) { return name_less(nodes_[c].name, n); });
  if (it != children.end() && reg_name_equal(nodes_[*it].name, name)) return *it;
  return kNone;
}

uint32_t Registry::node_of(RegKey key) const {
  if (key == kHkeyCurrentUser) return 0;
  if (key == kHkeyLocalMachine) return 1;
  std::lock_guard lock(handles_mutex_);
  // Handle values are slot numbers plus one, so the zero of a default RegKey names no key.
  if (key.value == 0 || key.value > handles_.size()) return kNone;
  const uint32_t node = handles_[key.value - 1];
  return node != kNone && nodes_[node].live ? node : kNone;
}

// Follows `path` from `node`; an empty name inside the path finds nothing.
uint32_t Registry::walk(uint32_t node, std::string_view path, bool create) {
  // One trailing separator is tolerated: "A\" is read as "A".
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  while (!path.empty()) {
    const size_t cut = path.find('\\');
    const std::string_view name = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    // An empty rest after a cut means that a separator still ended the path: "A\\" loses one
    // above, leaves "A\" and is refused.
    if (name.empty() || (cut != std::string_view::npos && path.empty())) return kNone;
    uint32_t child = find_child(node, name);
    if (child == kNone) {
      if (!create) return kNone;
      child = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back(Node{std::string(name), node});
      // Taken after push_back, which may move the nodes and would leave an earlier reference
      // dangling.
      auto& children = nodes_[node].children;
      auto at = std::lower_bound(children.begin(), children.end(), name,
                                 [&](uint32_t c, std::string_view n) { return name_less(nodes_[c].name, n); });
      children.insert(at, child);
    }
    node = child;
  }
  return node;
}

// Follows the path rules of walk without creating keys. An empty path gives the starting node, so
// opening an empty sub_key makes another handle to the parent.
uint32_t Registry::find(uint32_t node, std::string_view path) const {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  while (!path.empty() && node != kNone) {
    const size_t cut = path.find('\\');
    const std::string_view name = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (name.empty() || (cut != std::string_view::npos && path.empty())) return kNone;
    node = find_child(node, name);
  }
  return node;
}

uint32_t Registry::open_key(RegKey parent, std::string_view sub_key, RegAccess access, RegKey* result) const {
  const uint32_t from = node_of(parent);
  // Checked before the access, so a bad handle is reported as such even when writing is asked for.
  if (from == kNone) return kErrorInvalidHandle;
  if (access != RegAccess::Read) return kErrorAccessDenied;
  const uint32_t node = find(from, sub_key);
  if (node == kNone) return kErrorFileNotFound;
  // Locked only now, because node_of takes the same mutex, which is not recursive.
  std::lock_guard lock(handles_mutex_);
  // The lowest free slot is reused: with handles 1 and 2 open, closing 1 makes the next open
  // return 1 again.
  auto free_slot = std::find(handles_.begin(), handles_.end(), kNone);
  if (free_slot == handles_.end()) free_slot = handles_.insert(handles_.end(), kNone);
  *free_slot = node;
  *result = RegKey{static_cast<uint32_t>(free_slot - handles_.begin()) + 1};
  return kErrorSuccess;
}

uint32_t Registry::enum_key(RegKey key, uint32_t index, std::string* name) const {
  const uint32_t node = node_of(key);
  if (node == kNone) return kErrorInvalidHandle;
  const auto& children = nodes_[node].children;
  if (index >= children.size()) return kErrorNoMoreItems;
  *name = nodes_[children[index]].name;
  return kErrorSuccess;
}

uint32_t Registry::enum_value(RegKey key, uint32_t index, std::string* name, RegValue* value) const {
  const uint32_t node = node_of(key);
  if (node == kNone) return kErrorInvalidHandle;
  const auto& values = nodes_[node].values;
  if (index >= values.size()) return kErrorNoMoreItems;
  *name = values[index].name;
  *value = values[index].value;
  return kErrorSuccess;
}

uint32_t Registry::query_value(RegKey key, std::string_view name, RegValue* value) const {
  const uint32_t node = node_of(key);
  if (node == kNone) return kErrorInvalidHandle;
  for (const auto& v : nodes_[node].values) {
    if (reg_name_equal(v.name, name)) {
      *value = v.value;
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

uint32_t Registry::close_key(RegKey key) const {
  // The roots occupy no slot, so closing them succeeds and changes nothing.
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) return kErrorSuccess;
  std::lock_guard lock(handles_mutex_);
  // Whether the node is live does not matter here: a handle to a deleted key can still be closed,
  // which frees its slot.
  if (key.value == 0 || key.value > handles_.size() || handles_[key.value - 1] == kNone)
    return kErrorInvalidHandle;
  handles_[key.value - 1] = kNone;
  return kErrorSuccess;
}

size_t Registry::open_key_count() const {
  std::lock_guard lock(handles_mutex_);
  return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(), [](uint32_t n) { return n != kNone; }));
}

uint32_t Registry::create_key(RegRoot root, std::string_view path) {
  return walk(root == RegRoot::CurrentUser ? 0 : 1, path, true);
}

void Registry::delete_key(RegRoot root, std::string_view path) {
  const uint32_t node = walk(root == RegRoot::CurrentUser ? 0 : 1, path, false);
  // An empty path leads to a root, and roots are not deleted.
  if (node == kNone || nodes_[node].parent == kNone) return;
  auto& siblings = nodes_[nodes_[node].parent].children;
  // Unlinking hides the key from path lookups. A key created later under the same name is a new
  // node, so old handles do not come back to life.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
  // Open handles to the subtree become invalid, as on Windows.
  std::vector<uint32_t> pending{node};
  while (!pending.empty()) {
    const uint32_t n = pending.back();
    pending.pop_back();
    nodes_[n].live = false;
    pending.insert(pending.end(), nodes_[n].children.begin(), nodes_[n].children.end());
  }
}

// The node must be an id that create_key returned, not kNoNode, since it is used directly as an
// index.
void Registry::set_value(uint32_t node, std::string_view name, RegValue value) {
  for (auto& v : nodes_[node].values) {
    if (reg_name_equal(v.name, name)) {
      v.value = std::move(value);
      return;
    }
  }
  nodes_[node].values.push_back(Value{std::string(name), std::move(value)});
}

void Registry::delete_value(uint32_t node, std::string_view name) {
  auto& values = nodes_[node].values;
  values.erase(std::remove_if(values.begin(), values.end(), [&](const Value& v) { return reg_name_equal(v.name, name); }),
               values.end());
}

uint32_t open_owned_key(const Registry& registry, RegKey parent, std::string_view sub_key, OwnedKey* result) {
  RegKey key;
  const uint32_t status = registry.open_key(parent, sub_key, RegAccess::Read, &key);
  // The assignment closes whatever key the result held before; on failure the result is left as it
  // was.
  if (status == kErrorSuccess) *result = OwnedKey(&registry, key);
  return status;
}

}  // namespace platform
