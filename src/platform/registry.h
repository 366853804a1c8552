// A read-only Windows registry held in memory, with calls shaped like the
// Win32 ones (open, enumerate, query, close) and their error numbers, so that
// code written against the Win32 registry runs unchanged on this build. The
// process registry is loaded from registry files (see registry_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Win32 error numbers the registry calls return.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorBadFileType = 222;
inline constexpr uint32_t kErrorNoMoreItems = 259;

// An operating-system error number with the system's message for it.
struct Win32Error {
  uint32_t code = 0;
  // "The system cannot find the file specified. (os error 2)"
  std::string message() const;
  friend bool operator==(const Win32Error&, const Win32Error&) = default;
};

// Registry value types (REG_*); any other number may occur in files too.
enum class RegType : uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  ResourceList = 8,
  Qword = 11,
};

// A value as the Win32 calls return it: the type and the raw data bytes
// (little-endian numbers, UTF-16LE text with its terminating NUL).
struct RegValue {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// A key handle. The two predefined roots have their Win32 numbers.
struct RegKey {
  uint32_t value = 0;
  friend bool operator==(RegKey, RegKey) = default;
};
inline constexpr RegKey kHkeyCurrentUser{0x80000001u};
inline constexpr RegKey kHkeyLocalMachine{0x80000002u};

enum class RegRoot : uint8_t { CurrentUser, LocalMachine };

enum class RegAccess : uint8_t { Read, Write };

class Registry {
 public:
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // --- Win32-shaped reading; each returns a Win32 error number. ---

  // Opens `sub_key` (names separated by "\", compared ASCII-case-insensitively)
  // below `parent`. The registry is read only: write access is denied.
  uint32_t open_key(RegKey parent, std::string_view sub_key, RegAccess access, RegKey* result) const;
  // Subkeys enumerate in the order Windows keeps them (sorted by upper-cased
  // name); kErrorNoMoreItems past the last one.
  uint32_t enum_key(RegKey key, uint32_t index, std::string* name) const;
  // Values enumerate in the order they were written.
  uint32_t enum_value(RegKey key, uint32_t index, std::string* name, RegValue* value) const;
  // The empty name is the key's default value ("@" in files).
  uint32_t query_value(RegKey key, std::string_view name, RegValue* value) const;
  uint32_t close_key(RegKey key) const;
  // Handles opened and not yet closed (the predefined roots never count).
  size_t open_key_count() const;

  // --- Building, used by the file loader before any key is opened. ---

  // Creates the key path (and its parents) below the root; returns a node id,
  // or kNoNode for a path with an empty key name in it.
  uint32_t create_key(RegRoot root, std::string_view path);
  static constexpr uint32_t kNoNode = UINT32_MAX;
  void delete_key(RegRoot root, std::string_view path);
  // Sets or replaces a value (the first spelling of its name is kept).
  void set_value(uint32_t node, std::string_view name, RegValue value);
  void delete_value(uint32_t node, std::string_view name);

 private:
  struct Value {
    std::string name;
    RegValue value;
  };
  struct Node {
    std::string name;
    uint32_t parent = 0;
    bool live = true;
    std::vector<uint32_t> children;  // sorted by upper-cased name
    std::vector<Value> values;       // in the order written
  };

  uint32_t find_child(uint32_t node, std::string_view name) const;
  // The node a handle names, or kNone.
  uint32_t node_of(RegKey key) const;
  uint32_t walk(uint32_t node, std::string_view path, bool create);
  uint32_t find(uint32_t node, std::string_view path) const;

  static constexpr uint32_t kNone = kNoNode;
  std::vector<Node> nodes_;  // 0 = HKEY_CURRENT_USER, 1 = HKEY_LOCAL_MACHINE
  // Handles are the only state that reading changes.
  mutable std::mutex handles_mutex_;
  mutable std::vector<uint32_t> handles_;  // handle value - 1 -> node, kNone when free
};

// ASCII-case-insensitive equality, the rule for key and value names.
bool reg_name_equal(std::string_view a, std::string_view b) noexcept;

// The process registry, loaded from the files named by CORVANE_REGISTRY
// (separated by ":"), else from the Wine prefix's hives when they exist, else
// empty. Problems with a file are logged and skip the file. Each call checks
// the files and loads them again when the list, a size or a modification time
// changed, as a live registry would show the change; keys opened in an
// earlier load stay valid.
Registry& process_registry();
// Loads the process registry again whether or not its files changed.
void reload_process_registry();

// Closes the key when dropped. Never owns a predefined root.
class OwnedKey {
 public:
  OwnedKey() = default;
  OwnedKey(const Registry* registry, RegKey key) : registry_(registry), key_(key) {}
  OwnedKey(OwnedKey&& other) noexcept
      : registry_(std::exchange(other.registry_, nullptr)), key_(other.key_) {}
  OwnedKey& operator=(OwnedKey&& other) noexcept {
    if (this != &other) {
      reset();
      registry_ = std::exchange(other.registry_, nullptr);
      key_ = other.key_;
    }
    return *this;
  }
  ~OwnedKey() { reset(); }

  RegKey get() const { return key_; }
  const Registry* registry() const { return registry_; }
  explicit operator bool() const { return registry_ != nullptr; }
  void reset() {
    if (registry_) registry_->close_key(key_);
    registry_ = nullptr;
  }

 private:
  const Registry* registry_ = nullptr;
  RegKey key_{};
};

// Opens `sub_key` below `parent` for reading into an owning handle.
uint32_t open_owned_key(const Registry& registry, RegKey parent, std::string_view sub_key, OwnedKey* result);

}  // namespace platform
