/*
 * Implements the alias list, the equality of two option records and their one-line log text.
 * Equality and log text name the plain fields by hand and expand `options/switches.def` for the
 * switches. A switch added there therefore takes part in both, while another new field must be
 * added to each function.
 */
#include "options/compiler_options.h"

#include <algorithm>
#include <iterator>

#include "utils/quoted_text.h"

namespace options {
namespace {

using runestr::eq_ignore_ascii_case;
using runestr::RuneStr;

// Order and count matter. The four-iterator form of std::equal returns false for lists of
// different length instead of reading past the shorter one.
bool names_equal(const std::vector<RuneStr>& a, const std::vector<RuneStr>& b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const RuneStr& x, const RuneStr& y) { return eq_ignore_ascii_case(x, y); });
}

using utils::append_quoted;

// `text` turns an item into something append_quoted accepts. When it returns a temporary string,
// as path_text does, that string lives until the call is done.
template <typename List, typename Text>
void append_list(std::string& out, const List& items, Text text) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    append_quoted(out, text(item));
  }
  out += ']';
}

std::string_view name_text(const RuneStr& s) { return s.view(); }
std::string path_text(const std::filesystem::path& p) { return p.string(); }

}  // namespace

// When the alias is already there, only the target is moved in and the passed alias is dropped,
// which keeps the entry's spelling and position.
void UnitAliasMap::insert(RuneStr alias, RuneStr target) {
  for (Entry& e : entries_) {
    if (eq_ignore_ascii_case(e.first, alias)) {
      e.second = std::move(target);
      return;
    }
  }
  entries_.emplace_back(std::move(alias), std::move(target));
}

// The pointer leads into the entry list, so an insert that adds an entry can invalidate it. Null
// means that the alias is not declared.
const RuneStr* UnitAliasMap::find(std::string_view alias) const noexcept {
  for (const Entry& e : entries_) {
    if (eq_ignore_ascii_case(e.first, alias)) return &e.second;
  }
  return nullptr;
}

bool operator==(const UnitAliasMap& a, const UnitAliasMap& b) noexcept {
  // The one-way check also rests on this: the entries of a smaller map could all be found in a
  // larger one.
  if (a.size() != b.size()) return false;
  // Keys are unique under case folding, so a one-way check suffices.
  for (const auto& [alias, target] : a) {
    const RuneStr* other = b.find(alias);
    if (other == nullptr || !eq_ignore_ascii_case(*other, target)) return false;
  }
  return true;
}

bool operator==(const CompilerOptions& a, const CompilerOptions& b) noexcept {
  if (a.version != b.version || a.platform != b.platform) return false;
  if (!names_equal(a.conditional_defines, b.conditional_defines)) return false;
  if (a.unit_search_paths != b.unit_search_paths || a.library_paths != b.library_paths ||
      a.browsing_paths != b.browsing_paths) {
    return false;
  }
  if (!(a.unit_aliases == b.unit_aliases)) return false;
  if (!names_equal(a.unit_scopes, b.unit_scopes)) return false;
  // Once presence agrees, testing `a` alone is enough to dereference both. It also makes an absent
  // list differ from an empty one.
  if (a.use_packages.has_value() != b.use_packages.has_value()) return false;
  if (a.use_packages && !names_equal(*a.use_packages, *b.use_packages)) return false;
#define CORVANE_SWITCH(member, name, directive, on) \
  if (a.member != b.member) return false;
#include "options/switches.def"
  return a.align == b.align && a.min_enum_size == b.min_enum_size && a.app_type == b.app_type;
}

std::string debug_text(const CompilerOptions& o) {
  std::string out = "CompilerOptions { version: ";
  out += DelphiVersion::identifier(o.version);
  out += ", platform: ";
  out += platform_name(o.platform);
  out += ", conditional_defines: ";
  append_list(out, o.conditional_defines, name_text);
  out += ", unit_search_paths: ";
  append_list(out, o.unit_search_paths, path_text);
  out += ", library_paths: ";
  append_list(out, o.library_paths, path_text);
  out += ", browsing_paths: ";
  append_list(out, o.browsing_paths, path_text);
  out += ", unit_aliases: {";
  bool first = true;
  for (const auto& [alias, target] : o.unit_aliases) {
    if (!first) out += ", ";
    first = false;
    append_quoted(out, alias);
    out += ": ";
    append_quoted(out, target);
  }
  out += "}, unit_scopes: ";
  append_list(out, o.unit_scopes, name_text);
  out += ", use_packages: ";
  if (o.use_packages) {
    out += "Some(";
    append_list(out, *o.use_packages, name_text);
    out += ')';
  } else {
    out += "None";
  }
// `name` must be a string literal, because it is joined with its neighbours at compile time. It
// can differ from the member: `inline_` is printed as `inline`.
#define CORVANE_SWITCH(member, name, directive, on) \
  out += ", " name ": ";                            \
  out += o.member ? "true" : "false";
#include "options/switches.def"
  // `}}` prints the single brace that closes the text. fmt writes the two uint8_t fields as
  // numbers, not as characters.
  fmt::format_to(std::back_inserter(out), ", align: {}, min_enum_size: {}, app_type: {} }}",
                 o.align, o.min_enum_size, o.app_type);
  return out;
}

}  // namespace options
