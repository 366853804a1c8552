// Skimming: a begin/asm block passed over by a depth count without parsing,
// over a checkpoint of the parse state. A skim that meets the cursor or the
// end of the file goes back to the checkpoint, so that the block can be read.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "options/compiler_options.h"
#include "parser/directives.h"
#include "parser/parser.h"
#include "source/source_map.h"

namespace parser {

// What a directive or the end of an include file may change, saved before
// the first such change of a skim: the defined symbols before the first
// $DEFINE or $UNDEF, the include state before an include file starts or ends.
struct DirectiveCheckpoint {
  struct Includes {
    std::vector<IncludeFrame> frames;
    source::SourceMap source_map;
  };
  std::vector<ConditionalFrame> conditionals;
  bool active = true;
  OptionFields options;
  std::vector<OptionSnapshot> option_stack;
  std::optional<DefinedSet> defined;
  std::optional<Includes> includes;
};

struct HeldDiagnostic {
  source::SourcePos start;
  source::SourcePos end;
  sema::DiagnosticMessage message;
};

struct SkimCheckpoint {
  // The parse state of `p` when the skim starts.
  explicit SkimCheckpoint(const Parser& p);

  lexer::Lexer lexer;
  lexer::LexMode lex_mode;
  std::uint32_t base;
  source::SourceFile file;
  ParserToken current;
  ParserToken peeked;
  std::uint32_t peeked_trivia;
  DocRange pending_doc;
  std::vector<TriviaRecord> trivia;
  std::uint32_t tree_size;
  // Behind a pointer: few skims meet a directive, and a checkpoint built for
  // every skimmed block stays small.
  std::unique_ptr<DirectiveCheckpoint> directives;
  // Diagnostics of directives met by the skim: reported only when it stands.
  std::vector<HeldDiagnostic> held;
  // A line the skim passed starts a routine heading or a unit section: a
  // block left open ends there, so the skim does not stand.
  bool met_heading = false;
};

// Whether routine bodies are skimmed: in a code-insight run, or when the
// cursor input asks for it.
inline bool skims_bodies(const Parser& p) { return p.cursor.active() || (p.cursor.skim & 1); }

// Called before a directive runs; before a $DEFINE or $UNDEF changes the
// defined symbols; before an include file starts or ends.
void note_skim_change(Parser& p);
void note_skim_define(Parser& p);
void note_skim_include(Parser& p);
// Reports, or while a skim runs holds the diagnostic until the skim stands.
void report_or_hold(Parser& p, source::SourcePos start, source::SourcePos end, const sema::DiagnosticMessage& message);

// At "begin" or "asm": passes over the block through its matching "end" and
// is true. At the cursor or the end of the file the parse is put back at the
// block's first token (tree, trivia, option and directive state included)
// and the result is false.
bool skim_block(Parser& p);

// In a code-insight run without a tree, at the first token after a routine's
// heading: passes over plain local declarations, if any (no routines,
// structured types or documentation comments among them), and the begin/end
// body through its "end", and is true; neither is analysed. Otherwise, and
// at the cursor or the end of the file, the parse is put back and the result
// is false.
bool skim_routine_rest(Parser& p);

// At the ";" that ends a heading whose rest a skim passes: reads the next
// token as bump does when it is a word that may start the rest ("var",
// "const", "type", "label" or "begin") after blanks only and before a blank,
// without looking the word up, and is true; otherwise reads nothing and is
// false.
bool bump_to_routine_rest(Parser& p);
// As bump_to_routine_rest, at the ";" after a routine's body, for the words
// that start a routine: "procedure", "function", "constructor", "destructor"
// and "class".
bool bump_to_next_routine(Parser& p);

// A pass over a routine's heading, from the token after its name through its
// ";": true when the heading may be passed unread.
struct HeadingPass {
  bool (*pass)(Parser&, void*);
  void* context;
};

// As skim_routine_rest, from the token after a routine's name: the heading
// is passed by `heading` first. True when the heading, the local
// declarations and the body are passed; otherwise the parse is put back at
// that token.
bool skim_heading_and_rest(Parser& p, HeadingPass heading);

}  // namespace parser
