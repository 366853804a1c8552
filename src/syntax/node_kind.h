// syntax: the flat, pre-ordered syntax tree that a parse records (nodes and
// every token read, trivia included) and the values of string literals.
#pragma once

#include <cstdint>
#include <string_view>

namespace syntax {

enum class NodeKind : std::uint8_t {
#define CORVANE_NODE(Name, Number) Name = Number,
#include "syntax/node_kinds.def"
};

// The kind's name; empty for a number that no node kind uses.
std::string_view node_kind_name(NodeKind kind);

}  // namespace syntax
