// Names as the parser reads them (one identifier, a dotted name) and the
// checkpoint rule: every syntax node a routine opens is closed, or handed on,
// before the routine returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "parser/parser.h"
#include "runestr/rune_str.h"
#include "sema/kibitz.h"
#include "source/positions.h"
#include "syntax/node_kind.h"

namespace parser {

enum class IdentMode : std::uint8_t { Plain, AnyWord, Label, OperatorName };

// What IdentMode::Plain accepts: identifiers, escaped identifiers and directive words.
inline bool is_ident_like(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::EscapedIdent || k == TokenKind::Directive;
}

// An escaped identifier's name: "&Begin" and "&&Begin" both name Begin.
inline std::string_view unescaped_name(std::string_view text) {
  std::size_t marks = text.find_first_not_of('&');
  return text.substr(marks == std::string_view::npos ? text.size() : marks);
}

struct Ident {
  runestr::RuneStr value_text;  // "&begin" reads as "begin"; empty after an error
  source::SourcePos start;
  std::uint32_t length = 0;
  bool kibitz = false;  // the code-insight token follows right behind it
  bool ok() const { return length != 0; }
};

// An identifier as parse_ident reads it, its text a view of the source: for
// a caller that needs the text only to look it up.
struct IdentView {
  std::string_view text;
  source::SourcePos start;
  std::uint32_t length = 0;
  bool kibitz = false;
  bool ok() const { return length != 0; }
};

struct QualifiedIdent {
  runestr::RuneStr value_text;  // components joined with "."
  source::SourceRange range;
  bool kibitz = false;

  sema::UsesEntry entry() const { return {value_text, range, kibitz}; }
};

// The marker of an open syntax node. Destroyed undefused on a normal path it
// is an internal error; destroyed while the parse unwinds it is dropped. No
// parser code runs during an unwinding, so "unwinding" is simply an exception
// in flight, asked only of a checkpoint left undefused.
class Checkpoint {
 public:
  static constexpr std::uint32_t kNoTree = 0xFFFFFFFFu;
  explicit Checkpoint(std::uint32_t start) : start_(start) {}
  Checkpoint(Checkpoint&& other) noexcept : start_(other.start_), defused_(other.defused_) {
    other.defused_ = true;
  }
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;
  ~Checkpoint() noexcept(false) {
    if (!defused_) check_unwinding();
  }

  std::uint32_t start() const { return start_; }
  void defuse() { defused_ = true; }

 private:
  // Stops the program unless an exception is in flight.
  static void check_unwinding();

  std::uint32_t start_;
  bool defused_ = false;
};

// Starts a node (when a tree is built) and returns its checkpoint.
Checkpoint open_tree_node(Parser& p, syntax::NodeKind kind);
inline Checkpoint open_node(Parser& p, syntax::NodeKind kind) {
  if (!p.tree) return Checkpoint(Checkpoint::kNoTree);
  return open_tree_node(p, kind);
}
// Closes the node and defuses its checkpoint.
inline void close_node(Parser& p, Checkpoint& checkpoint) {
  if (p.tree) p.tree->finish_node();
  checkpoint.defuse();
}
// Gives the open node its final kind, once the grammar knows it.
inline void set_node_kind(Parser& p, const Checkpoint& node, syntax::NodeKind kind) {
  if (p.tree) p.tree->set_node_kind(node.start(), kind);
}
Checkpoint open_name_reference(Parser& p);

// Runs `read` inside a node of `kind` (`read` is given the node's start, for
// set_node_kind) and closes the node once `read` returns; a stop at the
// cursor leaves it open, as a Checkpoint does. It holds nothing to destroy,
// so a stop passes the frames of the recursive grammar without a cleanup.
template <class Read>
[[gnu::always_inline]] inline void within_node(Parser& p, syntax::NodeKind kind, Read&& read) {
  std::uint32_t start = Checkpoint::kNoTree;
  if (p.tree) {
    start = p.tree->checkpoint();
    p.tree->start_node(kind);
  }
  read(start);
  if (p.tree) p.tree->finish_node();
}
// Gives the node started at `start` by within_node its final kind.
inline void set_node_kind(Parser& p, std::uint32_t start, syntax::NodeKind kind) {
  if (p.tree) p.tree->set_node_kind(start, kind);
}

Ident parse_ident(Parser& p, IdentMode mode);
IdentView parse_ident_view(Parser& p, IdentMode mode);
QualifiedIdent parse_qualified_name(Parser& p, sema::CompletionContext context);

}  // namespace parser

namespace parser {

// Ends a declaration node: closes it, records the symbol's span (one past the
// ";" at `end`, or up to `current` when end is 0), and stops a code-insight
// run whose declaration is complete.
void finish_decl_node(Parser& p, Checkpoint& node, types::Sym sym, source::SourcePos start,
                      source::SourcePos end, source::SourcePos name_start, std::uint32_t name_len);

}  // namespace parser
