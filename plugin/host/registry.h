#pragma once
// A read-only registry in memory, loaded from a registry export: keys under
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE with their string values in the
// order the export lists them. Key paths and value names compare ignoring
// ASCII case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class RegistryRoot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Replaces the registry with the export's keys ("Windows Registry Editor
// Version 5.00" or "REGEDIT4", in UTF-8 or in UTF-16LE with its byte-order
// mark; "[HIVE\path]" headers, "name"="text" and @="text" values). Values of other kinds are left out. On a malformed line
// the registry is left empty and the line's number and text come back.
std::optional<std::string> load_registry(std::string_view text);
void clear_registry();

// One open key at a time, as the runtime's registry object has it.
class TRegistry {
public:
  RegistryRoot RootKey = RegistryRoot::HKEY_CURRENT_USER;

  // Backslashes before, after and doubled inside the path make no difference.
  bool OpenKeyReadOnly(std::string_view path);
  void CloseKey() { key_.reset(); }
  bool ValueExists(std::string_view name) const;
  // The empty text when no key is open or the value is absent.
  std::string ReadString(std::string_view name) const;
  std::vector<std::string> GetValueNames() const;

private:
  std::optional<std::string> key_;  // the folded path of the open key
};

}  // namespace host
