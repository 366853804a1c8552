/*
 * Parses a registry export into two maps from folded key path to string values, one map per hive,
 * and answers lookups from them. The parser builds both maps privately and moves them into the
 * process-wide store under its mutex once the whole text has passed; a malformed line empties the
 * store instead. A TRegistry object keeps only the folded path of its open key and looks the key
 * up again on each read, so it holds no pointer that a reload could leave dangling.
 */
#include "host/registry.h"

#include <map>
#include <mutex>
#include "host/ascii.h"

namespace host {

namespace {

struct Value {
  std::string name;
  std::string data;
};

// A vector rather than a map, because the values must come back in the order the export lists
// them.
struct Key {
  std::vector<Value> values;
};

using Hive = std::map<std::string, Key>;

// The index into hives is the numeric value of RegistryRoot, and hive_of must return the same
// numbers. The mutex guards both maps.
struct Store {
  std::mutex mutex;
  Hive hives[2];
};

Store& store() {
  static Store s;
  return s;
}

// "a\\b\" -> "a\b", folded; every component but the empty ones.
std::string key_path(std::string_view path) {
  // For example "\Soft\\Tools\" becomes "soft\tools". Stored keys and lookups both pass through
  // here, so they meet in one spelling.
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('\\', i);
    if (end == std::string_view::npos) end = path.size();
    // An empty component comes from a leading, trailing or doubled backslash and adds nothing, not
    // even a separator.
    if (end > i) {
      if (!out.empty()) out += '\\';
      out += FoldedText(path.substr(i, end - i));
    }
    i = end + 1;
  }
  return out;
}

// A quoted text with \\ and \" escapes starting at text[pos]; pos ends past it.
std::optional<std::string> quoted(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (++pos >= text.size()) return std::nullopt;
      c = text[pos];
    }
    out += c;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<int> hive_of(std::string_view name) {
  std::string f = FoldedText(name);
  if (f == "hkey_current_user" || f == "hkcu") return 0;
  if (f == "hkey_local_machine" || f == "hklm") return 1;
  return std::nullopt;
}

const Key* open_key(const Hive& hive, const std::string& path) {
  auto it = hive.find(path);
  return it == hive.end() ? nullptr : &it->second;
}

// Serves const and mutable keys alike; the return type follows the constness of key. The pointer
// leads into the vector, so it lasts only until the next push_back and, for a stored key, while
// the lock is held.
template <class K>
auto find_value(K& key, std::string_view name) -> decltype(&key.values[0]) {
  std::string f = FoldedText(name);
  for (auto& v : key.values)
    if (FoldedText(v.name) == f) return &v;
  return nullptr;
}

// Regedit writes its exports in UTF-16LE with a byte-order mark.
std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended into the
  // upper bits.
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  // An odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> load_registry(std::string_view input) {
  // Must outlive text, which may be a view into it.
  std::string converted;
  if (input.substr(0, 2) == "\xFF\xFE") converted = utf16le_to_utf8(input.substr(2));
  std::string_view text = converted.empty() ? input : converted;
  Hive hives[2];
  // Points into a map node, which stays put while further keys are inserted.
  Key* key = nullptr;  // null under a hive that is not kept
  // Separate from key: a value under a hive that is not kept is checked and dropped, while a value
  // before the first header is an error.
  bool in_key = false;
  size_t line_no = 0;
  size_t pos = 0;
  bool continued = false;  // binary data goes on over the next line
  // Takes the store's mutex through clear_registry, so it must not be called with that mutex held.
  auto fail = [&](std::string_view line) {
    clear_registry();
    return std::optional<std::string>("line " + std::to_string(line_no) + ": " + std::string(line));
  };
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    if (line_no == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    // Comes before the other checks, since a data line must not be taken for a header, a comment
    // or a value. The first line without a closing backslash ends the data.
    if (continued) {
      continued = !raw.empty() && raw.back() == '\\';
      continue;
    }
    if (raw.empty() || raw.front() == ';') continue;
    // The signature is accepted on the first line but not required.
    if (line_no == 1 && (raw == "Windows Registry Editor Version 5.00" || raw == "REGEDIT4")) continue;
    if (raw.front() == '[') {
      if (raw.back() != ']') return fail(raw);
      std::string_view inner = raw.substr(1, raw.size() - 2);
      in_key = true;
      if (!inner.empty() && inner.front() == '-') {
        key = nullptr;  // a deletion: nothing to keep
        continue;
      }
      size_t slash = inner.find('\\');
      auto hive = hive_of(inner.substr(0, slash));
      if (!hive) {
        key = nullptr;
        continue;
      }
      // For "a\b\c" the loop below also adds "a" and "a\b", so a parent can be opened even when
      // the export has no header for it.
      std::string path = slash == std::string_view::npos ? "" : key_path(inner.substr(slash + 1));
      // A key implies its parents.
      for (size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1)) hives[*hive][path.substr(0, p)];
      key = &hives[*hive][path];
      continue;
    }
    if (!in_key) return fail(raw);
    std::string name;
    size_t at = 0;
    // The default value is stored under the empty name, which is also how ReadString finds it.
    if (raw.front() == '@') {
      at = 1;
    } else {
      auto n = quoted(raw, at);
      if (!n) return fail(raw);
      name = std::move(*n);
    }
    if (at >= raw.size() || raw[at] != '=') return fail(raw);
    ++at;
    if (at < raw.size() && raw[at] == '"') {
      auto data = quoted(raw, at);
      // Nothing may follow the closing quote; trailing blanks were already trimmed.
      if (!data || at != raw.size()) return fail(raw);
      if (key) {
        // A repeated name takes the newer text but keeps its first position.
        if (Value* v = find_value(*key, name))
          v->data = std::move(*data);
        else
          key->values.push_back({std::move(name), std::move(*data)});
      }
    } else if (raw.substr(at) == "-" || raw.substr(at, 6) == "dword:") {
      // A deletion or a number: not kept.
    } else if (raw.substr(at, 3) == "hex") {
      // The prefix covers typed forms such as "hex(2):" too. The bytes themselves are not checked.
      continued = raw.back() == '\\';
    } else {
      return fail(raw);
    }
  }
  // The lock is taken only now, so readers never wait for the parsing or see half an export.
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.hives[0] = std::move(hives[0]);
  s.hives[1] = std::move(hives[1]);
  return std::nullopt;
}

void clear_registry() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.hives[0].clear();
  s.hives[1].clear();
}

bool TRegistry::OpenKeyReadOnly(std::string_view path) {
  std::string p = key_path(path);
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // On failure key_ is left alone, so a key opened earlier stays open.
  if (!open_key(s.hives[static_cast<int>(RootKey)], p)) return false;
  key_ = std::move(p);
  return true;
}

bool TRegistry::ValueExists(std::string_view name) const {
  if (!key_) return false;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  const Key* key = open_key(s.hives[static_cast<int>(RootKey)], *key_);
  return key && find_value(*key, name);
}

std::string TRegistry::ReadString(std::string_view name) const {
  if (!key_) return {};
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // The key may have gone since it was opened, after a reload or a clear; that reads as an absent
  // value.
  const Key* key = open_key(s.hives[static_cast<int>(RootKey)], *key_);
  const Value* v = key ? find_value(*key, name) : nullptr;
  // The text is copied while the lock is still held.
  return v ? v->data : std::string();
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!key_) return names;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (const Key* key = open_key(s.hives[static_cast<int>(RootKey)], *key_))
    for (const Value& v : key->values) names.push_back(v.name);
  return names;
}

}  // namespace host
