/*
 * Keeps INI text as an ordered list of sections, each an ordered list of name and value pairs. The
 * constructor loads the file through SetText, typed reads build on ReadString, and typed writes on
 * WriteString, which creates what is absent. Changes reach the disk only through UpdateFile, which
 * writes the text made by GetText. Comments and the original blank lines are not stored, so a save
 * drops them.
 */
#include "foundation/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include "host/ascii.h"

namespace halvik {

namespace {

// Carriage returns are cut at the end only, which lets files with CRLF line ends parse.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool same(std::string_view a, std::string_view b) { return host::SameTextAscii(a, b); }

}  // namespace

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::ifstream in(fileName_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  SetText(text.str());
}

void TMemIniFile::SetText(std::string_view text) {
  sections_.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Points into sections_, which may reallocate when it grows. Only section() adds to it here, and
  // its result replaces this pointer at once.
  Section* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    // The two brackets differ, so a match has at least two characters and size() - 2 cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      // A repeated header, even in other case, continues the first section of that name.
      current = &section(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    if (!current) continue;  // a line before any section belongs to none
    // The first "=" splits, so "a=b=c" gives the name "a" and the value "b=c". A line without one
    // becomes a name with an empty value and is saved as "name=".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      current->lines.emplace_back(std::string(line), std::string());
    else
      current->lines.emplace_back(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
  }
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i) text += "\n";
    text += "[" + sections_[i].name + "]\n";
    for (const auto& [name, value] : sections_[i].lines) text += name + "=" + value + "\n";
  }
  return text;
}

const TMemIniFile::Section* TMemIniFile::find(std::string_view name) const {
  for (const Section& s : sections_)
    if (same(s.name, name)) return &s;
  return nullptr;
}

// The reference holds only until a section is added or erased. The const_cast is sound because
// this method runs on a non-const object.
TMemIniFile::Section& TMemIniFile::section(std::string_view name) {
  if (const Section* s = find(name)) return const_cast<Section&>(*s);
  sections_.push_back({std::string(name), {}});
  return sections_.back();
}

bool TMemIniFile::SectionExists(std::string_view section) const { return find(section) != nullptr; }

// The first of duplicate keys wins, matching the one WriteString changes. Lines without a name are
// passed over, even for an empty key.
std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  if (const Section* s = find(section))
    for (const auto& [name, value] : s->lines)
      if (!name.empty() && same(name, key)) return value;
  return std::string(def);
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  // An absent key and an empty value both end in def.
  std::string text = ReadString(section, key, "");
  std::string_view digits = text;
  // The sign comes before the base prefix, so "-$10" reads as -16.
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  int base = 10;
  if (!digits.empty() && digits.front() == '$') {
    digits.remove_prefix(1);
    base = 16;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return def;
  long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be consumed: "12px" gives def instead of 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return def;
  if (negative) value = -value;
  // The wider type makes this check possible: "$FFFFFFFF" is 4294967295 and gives def, not -1.
  if (value < INT32_MIN || value > INT32_MAX) return def;
  return static_cast<int>(value);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // "2" is true, while "true" is no integer and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<TMemIniFile::TNameValue> TMemIniFile::ReadSectionValues(std::string_view section) const {
  if (const Section* s = find(section)) return s->lines;
  return {};
}

void TMemIniFile::WriteString(std::string_view sectionName, std::string_view key, std::string_view value) {
  Section& s = section(sectionName);
  for (auto& [name, v] : s.lines)
    if (!name.empty() && same(name, key)) {
      // Replaced in place, so the key keeps its position and first spelling.
      v = std::string(value);
      return;
    }
  s.lines.emplace_back(std::string(key), std::string(value));
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMemIniFile::EraseSection(std::string_view name) {
  std::erase_if(sections_, [&](const Section& s) { return same(s.name, name); });
}

void TMemIniFile::UpdateFile() const {
  std::ofstream out(fileName_, std::ios::binary | std::ios::trunc);
  std::string text = GetText();
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered output may fail only when flushed, so the file is closed before the final check; a
  // failed open, write or close all end in the same exception.
  if (out) out.close();
  if (!out) throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(errno));
}

}  // namespace halvik
