#pragma once
// An INI file held in memory: read whole when opened, changed in memory and
// written back by UpdateFile. Sections and keys compare ignoring ASCII case
// and keep their first spelling and their order, so sections and keys that
// a reader does not know survive a save.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvik {

// Raised when the file cannot be written.
class EFCreateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TMemIniFile {
public:
  using TNameValue = std::pair<std::string, std::string>;

  // A missing or unreadable file gives an empty one.
  explicit TMemIniFile(std::string fileName);
  // Parses INI text: "[Section]" lines, "name=value" lines (both trimmed),
  // blank lines and ";" comments skipped; a UTF-8 byte-order mark is dropped.
  void SetText(std::string_view text);
  std::string GetText() const;

  const std::string& FileName() const { return fileName_; }
  bool SectionExists(std::string_view section) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // A decimal or "$"/"0x" hexadecimal integer; anything else gives def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // An integer other than 0 is true; a value that is not an integer gives def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // Every line of the section in file order, lines without a name included.
  std::vector<TNameValue> ReadSectionValues(std::string_view section) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Written as "1" and "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);

  // Writes the file; raises EFCreateError when it cannot.
  void UpdateFile() const;

private:
  struct Section {
    std::string name;
    std::vector<TNameValue> lines;
  };
  const Section* find(std::string_view section) const;
  Section& section(std::string_view name);

  std::string fileName_;
  std::vector<Section> sections_;
};

}  // namespace halvik
