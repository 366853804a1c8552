// Expansion of $(NAME) references in the IDE's paths and environment values
// against a map of variables, as in $(BDSCOMMONDIR)\lib\$(Platform)\release.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "runestr/rune_str.h"

namespace env {

// Variables by name; names compare and hash ASCII-case-insensitively, and
// lookups may use any text.
using VariableMap =
    std::unordered_map<runestr::RuneStr, std::string, runestr::NameHash, runestr::NameEq>;

// Replaces every reference "$(" NAME ")" (NAME: one or more Unicode word
// characters, "." or "-") by the variable's value, or by nothing when it is
// not defined. Values are not rescanned. Returns `text` itself when it holds
// no reference; otherwise the result is built in `storage`.
std::string_view expand_macros(std::string_view text, const VariableMap& variables,
                               std::string& storage);

// The same, as a new string.
std::string expand_macros(std::string_view text, const VariableMap& variables);

}  // namespace env
