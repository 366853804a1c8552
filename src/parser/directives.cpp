// Compiler directives: executed by the token pump as it meets them, in
// disabled text too so that conditional blocks nest; the conditional stack
// decides whether a directive may change any other state.
#include "parser/directives.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "parser/exprs.h"
#include "parser/skim.h"
#include "utils/ascii.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace parser {

using lexer::CompilerDirectiveKind;
using lexer::SwitchArg;
using options::CompilerOptions;

namespace {

// Log lines from directive handling go out under this target, so filtering on it shows the branch
// decisions, symbol changes and include lookups together.
constexpr std::string_view kTraceTarget = "tessit_parser::compiler_directives";

// The order matters: switch_field turns a directive kind into an index here, option_fields gives
// entry i bit i, and push_options and pop_options walk the table in step. A list shorter than the
// stated size would leave null member pointers at the end; a longer one fails to compile.
constexpr std::array<bool CompilerOptions::*, 50> kSwitchMembers = {
#define CORVANE_SWITCH(member, name, directive, on) &CompilerOptions::member,
#include "options/switches.def"
};

// The switch fields PUSHOPT does not save.
bool outside_snapshot(bool CompilerOptions::*field) {
  // push_options and pop_options both filter through this test, so a field named here keeps its
  // current value across a POPOPT instead of going back to the saved one.
  return field == &CompilerOptions::deny_package_unit || field == &CompilerOptions::dynamic_base ||
         field == &CompilerOptions::obj_export_all || field == &CompilerOptions::string_checks ||
         field == &CompilerOptions::weak_package_unit;
}

int kind_value(CompilerDirectiveKind kind) { return static_cast<int>(kind); }

std::string location_of(Parser& p, const ParserToken& t) {
  return sema::location_display(sema::token_location(p.sema, t.start));
}

void trace_value(Parser& p, const ParserToken& t) {
  // The level is tested before formatting, so the location and token text are not built when debug
  // logging is off. Callers run this after `apply`, so the value shown is the new state.
  if (!utils::log::enabled(utils::log::Level::Debug, kTraceTarget)) return;
  utils::log::emit(utils::log::Level::Debug, kTraceTarget,
                   fmt::format("{} `{}` -> {}", location_of(p, t), sema::token_text(p.sema, t.start, t.length),
                               p.active ? "true" : "false"));
}

void report_at(Parser& p, const ParserToken& t, const sema::DiagnosticMessage& message) {
  report_or_hold(p, t.start, source::SourcePos{t.start.value + t.length}, message);
}

// Overwrites `active` with the result. For a Push the old value lives on as the new frame's
// parent_active, and the matching $ENDIF or $IFEND brings it back.
void apply(Parser& p, conditional_stack::Op op, bool value) {
  p.active = conditional_stack::apply_directive(p.conditionals, p.active, op, value);
}

// The parse state while the token pump reads a directive's body: its own
// tokens, with no tree to receive them (the tree is parked aside).
struct BodyPump {
  lexer::LexMode lex_mode;
  std::uint8_t type_arg_depth;
  ParserToken current;
  ParserToken peeked;
  std::optional<syntax::TreeBuilder> tree;
};

// The lexer position is not part of what is saved: run_directive narrows the range to the body
// beforehand and puts it back afterwards.
void enter_body_pump(Parser& p, const ParserToken& t, BodyPump& saved) {
  saved.lex_mode = p.lex_mode;
  saved.type_arg_depth = p.type_arg_depth;
  saved.current = p.current;
  saved.peeked = p.peeked;
  p.lex_mode = lexer::LexMode::DirectiveBody;
  // A token peeked earlier belongs to the text around the directive; clearing it makes the next
  // read come from the body.
  p.peeked.kind = kNoToken;
  p.current = t;
  // `saved.tree` starts empty, so the swap leaves the parser without a tree until leave_body_pump
  // swaps it back. Both calls must get the same `saved`.
  saved.tree.swap(p.tree);
}

void leave_body_pump(Parser& p, BodyPump& saved) {
  p.tree.swap(saved.tree);
  p.lex_mode = saved.lex_mode;
  p.type_arg_depth = saved.type_arg_depth;
  p.current = saved.current;
  p.peeked = saved.peeked;
}

// A completion run whose cursor sits where the directive body is read stops there.
void stop_at_cursor_in_body(Parser& p, const ParserToken& t) {
  // The file is compared as well, because the same offset can occur in an includer and in its
  // include file.
  if (p.cursor.completion() && p.cursor.file == p.file && p.lexer.position().cursor == p.cursor.offset) {
    BodyPump saved;
    enter_body_pump(p, t, saved);
    stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::CompilerDirective));
  }
}

void apply_switch(Parser& p, lexer::SwitchLetter s) {
  CompilerDirectiveKind kind = lexer::switch_letter_kind(s.letter);
  // These two options hold a number, so they take the argument as it stands, a numeric one
  // included.
  if (kind == CompilerDirectiveKind::Align || kind == CompilerDirectiveKind::MinEnumSize) {
    set_align_or_enum_size(p, kind, {s.arg, s.value});
    return;
  }
  bool CompilerOptions::*field = switch_field(kind);
  // A number after an on/off letter is ignored, and a letter whose kind has no field changes
  // nothing.
  if (field && s.arg != SwitchArg::Number) p.sema.options.*field = s.arg == SwitchArg::On;
}

std::string include_name(Parser& p, const lexer::FileName& f) {
  std::string name = f.name;
  // A name shorter than two characters has no pair of quotes to strip and stays as it is.
  if (f.form == lexer::FileNameForm::Quoted && name.size() >= 2) name = name.substr(1, name.size() - 2);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (f.form == lexer::FileNameForm::Star) {
    std::string main(sema::source_path(p.sema, p.sema.source_map.main_file()));
    std::size_t star = name.find('*');
    if (star != std::string::npos) {
      name.replace(star, 1, std::filesystem::path(main).stem().string());
    }
  }
  // The last path component alone decides whether an extension is missing, so `v1.2/defs` can
  // still get the default one although its directory has a dot.
  std::string_view leaf = name;
  if (std::size_t slash = leaf.rfind('/'); slash != std::string_view::npos) leaf = leaf.substr(slash + 1);
  if (leaf.find('.') == std::string_view::npos) {
    std::string_view ext = lexer::default_file_extension(f.value);
    if (!ext.empty()) name += fmt::format(".{}", ext);
  }
  return name;
}

// The failing paths return before a frame is pushed. run_directive sees the unchanged include
// depth, restores the includer's range and carries on after the directive.
void start_include(Parser& p, const ParserToken& t, const lexer::FileName& f, std::uint32_t resume_end) {
  using sema::DiagnosticMessage;
  using sema::MessageTag;
  std::string name = include_name(p, f);
  std::optional<source::SourceFile> file = sema::resolve_include(p.sema, name, p.file);
  if (!file) {
    report_at(p, t, DiagnosticMessage::with_text(MessageTag::FileNotFound, name));
    return;
  }
  // The frames hold the files waiting to resume. If the main file includes A and A includes B,
  // then inside B the current file is B and the frames hold the main file and A, so including A
  // again is refused.
  bool recursive = *file == p.sema.source_map.main_file() || *file == p.file;
  for (const IncludeFrame& frame : p.includes) recursive = recursive || frame.file == *file;
  if (recursive) {
    report_at(p, t, DiagnosticMessage::with_text(MessageTag::RecursiveInclude, name));
    return;
  }
  std::string_view path = sema::source_path(p.sema, *file);
  CORVANE_LOG(Debug, kTraceTarget, "{} Resolved file `{}` to `{}`", location_of(p, t), name, path);
  const std::string& text = sema::include_source_text(p.sema, *file);
  note_skim_include(p);
  // The included text gets its own region of source positions; the region's start becomes p.base
  // below. Offsets are 32 bits wide, so a longer text is refused before a lexer is built on it.
  utils::Result<source::SourcePos> base = sema::add_include_region(p.sema, *file, text.size(), t.start, t.length);
  if (!base || text.size() > 0xFFFFFFFFu) {
    report_at(p, t, DiagnosticMessage::with_text(MessageTag::ReadError, std::string(path)));
    return;
  }
  // The frame must be filled before the file, base and trivia count are overwritten below, since
  // end_include restores the includer from it. Reading resumes just past the directive token.
  p.includes.push_back({std::move(p.trivia), t.offset + t.length, resume_end, p.peeked_trivia, p.file, p.base});
  // A moved-from container has no promised contents, so it is emptied explicitly.
  p.trivia.clear();
  p.lexer = lexer::Lexer(text);
  std::uint32_t end = p.lexer.text_len();
  // A cursor inside this file cuts its text short, so the lexer reaches its end at the cursor.
  if (p.cursor.active() && p.cursor.file == *file && p.cursor.offset <= end) end = p.cursor.offset;
  p.lexer.set_range(0, end);
  p.file = *file;
  p.base = base->value;
  p.peeked_trivia = 0;
}

void define(Parser& p, const ParserToken& t, bool insert) {
  std::string_view name = lexer::read_word(p.lexer);
  // The missing name is logged before the active test, so an empty $DEFINE in disabled text shows
  // up in the log too.
  if (name.empty()) {
    CORVANE_LOG(Debug, kTraceTarget, "{} Ignore '{}'", location_of(p, t),
                sema::token_text(p.sema, t.start, t.length));
    return;
  }
  if (!p.active) return;
  CORVANE_LOG(Debug, kTraceTarget, "{} {} symbol '{}'", location_of(p, t), insert ? "Define" : "Undefine", name);
  note_skim_define(p);
  if (insert) p.defined.insert(runestr::RuneStr(name));
  else p.defined.erase(runestr::RuneStr(name));
}

void user_message(Parser& p, const ParserToken& t) {
  std::uint8_t severity = lexer::message_severity_word(lexer::read_word(p.lexer));
  p.lexer.skip_blanks();
  sema::DiagnosticMessage m;
  m.tag = sema::MessageTag::UserMessage;
  m.text = lexer::read_quoted_text(p.lexer);
  // Values 0 to 3 map straight onto UserSeverity; a higher one falls back to Hint.
  m.severity = severity < 4 ? static_cast<sema::UserSeverity>(severity) : sema::UserSeverity::Hint;
  report_at(p, t, m);
}

// Whether an $IF or $ELSEIF condition can change what is compiled: an $IF
// in active text, an $ELSEIF whose block may still take a branch.
bool condition_matters(const Parser& p, bool is_if) {
  if (is_if) return p.active;
  return !p.conditionals.empty() && p.conditionals.back().parent_active && !p.conditionals.back().taken;
}

// In text that conditional compilation leaves out only the conditional
// directives (named from I or E), $DEFINE and $UNDEF are read; a directive
// named by a word with another first letter changes nothing there. A switch
// letter is not such a word: a named directive may follow its list.
bool inert_when_disabled(std::string_view body) {
  if (body.empty()) return false;
  char first = utils::ascii::lower(body[0]);
  // `region` is skipped by its first letter, while `define`, `undef`, `else` and `endif` get
  // through. So do other words with those letters, such as `include`, which the active tests in
  // run_named then stop.
  if (!utils::ascii::is_letter(first) || first == 'i' || first == 'e' || first == 'd' || first == 'u') return false;
  // `R+,IFDEF X` has a sign in second place, so it is read and its $IFDEF can push a frame. A lone
  // letter has no argument and counts as a word.
  return body.size() < 2 || (body[1] != '+' && body[1] != '-' && !utils::ascii::is_digit(body[1]));
}

bool evaluate_condition(Parser& p, const ParserToken& t) {
  BodyPump saved;
  enter_body_pump(p, t, saved);
  // After enter_body_pump the current token is still the directive itself; the expression parser
  // has to start on the first token of the body.
  p.current = advance_token(p);
  bool value = parse_conditional_expression(p);
  leave_body_pump(p, saved);
  return value;
}

// Steps after the switch letters: a named directive, acted on by kind.
void run_named(Parser& p, const ParserToken& t, std::uint32_t resume_end) {
  using sema::DiagnosticMessage;
  using sema::MessageTag;
  // Every directive name is ASCII: a name the table holds is valid UTF-8.
  const auto [name, kind] = lexer::read_directive_name(p.lexer);
  // An unknown name in disabled text passes silently. In active text it is reported, with an empty
  // name when its bytes are not valid UTF-8.
  if (kind == CompilerDirectiveKind::None) {
    if (p.active) {
      std::string shown = utils::text_encoding::is_valid_utf8(name) ? std::string(name) : std::string();
      report_at(p, t, DiagnosticMessage::with_text(MessageTag::InvalidDirective, std::move(shown)));
    }
    return;
  }
  p.lexer.skip_blanks();
  using conditional_stack::Op;
  switch (kind) {
    case CompilerDirectiveKind::If:
    case CompilerDirectiveKind::ElseIf: {
      bool is_if = kind == CompilerDirectiveKind::If;
      // The short circuit keeps a condition that cannot matter from being parsed; it then counts
      // as false.
      bool value = condition_matters(p, is_if) && evaluate_condition(p, t);
      // An $IF pushes a frame in disabled text too, so that its own $ENDIF pops it and not the
      // frame of an enclosing block.
      apply(p, is_if ? Op::Push : Op::ElseIf, value);
      trace_value(p, t);
      return;
    }
    case CompilerDirectiveKind::IfDef:
    case CompilerDirectiveKind::IfNDef: {
      std::string_view word = lexer::read_word(p.lexer);
      // For $IFNDEF of an undefined symbol both sides are false, so the comparison yields true. A
      // missing name yields false for either directive.
      bool value = !word.empty() && is_defined(p, word) == (kind == CompilerDirectiveKind::IfDef);
      apply(p, Op::Push, value);
      trace_value(p, t);
      return;
    }
    case CompilerDirectiveKind::IfOpt: {
      IfOpt value = eval_ifopt(p);
      if (value == IfOpt::CannotEvaluate) {
        report_at(p, t, DiagnosticMessage::with_text(MessageTag::InvalidDirective, "IFOPT"));
      }
      // CannotEvaluate counts as false, but the frame is still pushed so that the closing
      // directive has one to pop.
      apply(p, Op::Push, value == IfOpt::True);
      trace_value(p, t);
      return;
    }
    case CompilerDirectiveKind::Else:
      apply(p, Op::Else, false);
      trace_value(p, t);
      return;
    case CompilerDirectiveKind::EndIf: apply(p, Op::EndIf, false); return;
    case CompilerDirectiveKind::IfEnd: apply(p, Op::IfEnd, false); return;
    case CompilerDirectiveKind::Define: define(p, t, true); return;
    case CompilerDirectiveKind::UnDef: define(p, t, false); return;
    case CompilerDirectiveKind::PushOpt:
      if (p.active) push_options(p);
      return;
    case CompilerDirectiveKind::PopOpt:
      if (p.active) pop_options(p);
      return;
    case CompilerDirectiveKind::Align:
    case CompilerDirectiveKind::MinEnumSize: {
      lexer::OnOff arg = lexer::read_on_off(p.lexer);
      if (arg.arg != SwitchArg::Invalid && p.active) set_align_or_enum_size(p, kind, arg);
      return;
    }
    case CompilerDirectiveKind::Include: {
      if (!p.active) return;
      p.lexer.skip_blanks();
      std::optional<lexer::FileName> f = lexer::read_file_name(p.lexer, 0);
      if (!f) {
        report_at(p, t, DiagnosticMessage::with_text(MessageTag::UnterminatedString, ""));
        return;
      }
      start_include(p, t, *f, resume_end);
      return;
    }
    case CompilerDirectiveKind::Message:
      if (p.active) user_message(p, t);
      return;
    default: break;
  }
  // Other switch directives take a single on or off argument, and another argument leaves the
  // option alone. OldObjWarn has a field, yet its named form does not set it here.
  if (bool CompilerOptions::*field = switch_field(kind); field && kind != CompilerDirectiveKind::OldObjWarn) {
    lexer::OnOff arg = lexer::read_on_off(p.lexer);
    if (p.active && (arg.arg == SwitchArg::On || arg.arg == SwitchArg::Off)) {
      p.sema.options.*field = arg.arg == SwitchArg::On;
    }
  }
}

}  // namespace

// The index is the distance from Assertions less the skipped kinds below it, which have no table
// entry: a kind 10 past Assertions with two skipped kinds before it gets index 8. A kind added to
// this range needs a table entry in the matching place or a mention in the skipped list.
bool CompilerOptions::*switch_field(CompilerDirectiveKind kind) {
  int k = kind_value(kind);
  if (kind == CompilerDirectiveKind::OldObjWarn) return &CompilerOptions::old_obj_warn;
  if (k < kind_value(CompilerDirectiveKind::Assertions) || k > kind_value(CompilerDirectiveKind::ZeroBasedStrings)) {
    return nullptr;
  }
  int index = k - kind_value(CompilerDirectiveKind::Assertions);
  for (CompilerDirectiveKind skipped :
       {CompilerDirectiveKind::HighEntropyVa, CompilerDirectiveKind::LargeAddressAware, CompilerDirectiveKind::NxCompat,
        CompilerDirectiveKind::TsAware}) {
    if (kind == skipped) return nullptr;
    if (k > kind_value(skipped)) --index;
  }
  return kSwitchMembers[static_cast<std::size_t>(index)];
}

namespace conditional_stack {

// At most one branch of a block becomes active, which `taken` enforces. For a false $IF, a true
// $ELSEIF and an $ELSE in active text, the push stores taken = false and returns false, the
// $ELSEIF sets taken and returns true, and the $ELSE finds it set and returns false.
bool apply_directive(std::vector<ConditionalFrame>& frames, bool active, Op op, bool value) {
  switch (op) {
    case Op::Push:
      frames.push_back({active, value && active, false});
      return value && active;
    case Op::ElseIf:
    case Op::Else: {
      // An $ELSE or $ELSEIF with no open frame turns the text off, and an $ENDIF or $IFEND with no
      // open frame turns it on.
      if (frames.empty()) return false;
      ConditionalFrame& f = frames.back();
      // A false $ELSEIF returns before `taken` is set, so a later branch can still have its turn.
      if (op == Op::Else) f.else_seen = true;
      else if (!value) return false;
      // Inside a disabled block no branch may start, whatever its condition says.
      if (!f.parent_active) return false;
      bool now = !f.taken;
      f.taken = true;
      return now;
    }
    case Op::EndIf:
    case Op::IfEnd: {
      if (frames.empty()) return true;
      bool parent = frames.back().parent_active;
      frames.pop_back();
      return parent;
    }
  }
  return active;
}

}  // namespace conditional_stack

bool is_defined(const Parser& p, std::string_view name) { return p.defined.contains(name); }

// A letter with a sign is compared with the current option. A spelled-out name gives False or
// CannotEvaluate but not True, because that path does not look at the option's value.
IfOpt eval_ifopt(Parser& p) {
  lexer::SwitchLetter s = lexer::read_switch_letter(p.lexer);
  if (s.arg == SwitchArg::On || s.arg == SwitchArg::Off) {
    bool plus = s.arg == SwitchArg::On;
    CompilerDirectiveKind kind = lexer::switch_letter_kind(s.letter);
    if (kind == CompilerDirectiveKind::MinEnumSize) {
      // Plus matches size 4 and minus matches size 1, so with size 2 both tests are false.
      return p.sema.options.min_enum_size == (plus ? 4 : 1) ? IfOpt::True : IfOpt::False;
    }
    bool CompilerOptions::*field = switch_field(kind);
    if (!field) return IfOpt::False;
    return (p.sema.options.*field) == plus ? IfOpt::True : IfOpt::False;
  }
  // A name that is not valid UTF-8 is none of the table's.
  CompilerDirectiveKind kind = lexer::read_directive_name(p.lexer).kind;
  if (kind == CompilerDirectiveKind::None) return IfOpt::CannotEvaluate;
  p.lexer.skip_blanks();
  if (kind == CompilerDirectiveKind::Warn) {
    lexer::read_word(p.lexer);
    p.lexer.skip_blanks();
    lexer::read_ident_or_number(p.lexer);
    return IfOpt::CannotEvaluate;
  }
  // A spelled-out name needs an argument after it; without one there is nothing to judge.
  if (std::holds_alternative<std::monostate>(lexer::read_ident_or_number(p.lexer))) return IfOpt::CannotEvaluate;
  switch (kind) {
    case CompilerDirectiveKind::Align:
    case CompilerDirectiveKind::DebugInfo:
    case CompilerDirectiveKind::Inline:
    case CompilerDirectiveKind::Warnings:
    case CompilerDirectiveKind::CodeAlign:
    case CompilerDirectiveKind::MinEnumSize: return IfOpt::False;
    case CompilerDirectiveKind::FiniteFloat:
    case CompilerDirectiveKind::MethodInfo:
    case CompilerDirectiveKind::ReferenceInfo:
    case CompilerDirectiveKind::StringChecks: return IfOpt::CannotEvaluate;
    default: break;
  }
  int k = kind_value(kind);
  bool switch_kind = (k >= kind_value(CompilerDirectiveKind::Align) && k <= kind_value(CompilerDirectiveKind::ZeroBasedStrings)) ||
                     kind == CompilerDirectiveKind::OldObjWarn;
  if (!switch_kind) return IfOpt::CannotEvaluate;
  // The remaining switch kinds need an on or off after the argument just read. Either one gives
  // False, and its absence gives CannotEvaluate.
  p.lexer.skip_blanks();
  lexer::OnOff second = lexer::read_on_off(p.lexer);
  return second.arg == SwitchArg::On || second.arg == SwitchArg::Off ? IfOpt::False : IfOpt::CannotEvaluate;
}

// The switch values are stored by position alone, in table order with the filtered fields left
// out, so pop_options has to apply the same filter.
void push_options(Parser& p) {
  const CompilerOptions& o = p.sema.options;
  OptionSnapshot s{.old_obj_warn = o.old_obj_warn, .align = o.align, .min_enum_size = o.min_enum_size};
  for (bool CompilerOptions::*field : kSwitchMembers) {
    if (field != &CompilerOptions::old_obj_warn && !outside_snapshot(field)) s.switches.push_back(o.*field);
  }
  p.option_stack.push_back(std::move(s));
}

void pop_options(Parser& p) {
  // A POPOPT without a matching PUSHOPT changes nothing.
  if (p.option_stack.empty()) return;
  OptionSnapshot s = std::move(p.option_stack.back());
  p.option_stack.pop_back();
  CompilerOptions& o = p.sema.options;
  std::size_t i = 0;
  for (bool CompilerOptions::*field : kSwitchMembers) {
    // `i` moves on only for a field that was saved, which keeps it in step with the values
    // push_options appended.
    if (field != &CompilerOptions::old_obj_warn && !outside_snapshot(field)) o.*field = s.switches[i++] != 0;
  }
  o.old_obj_warn = s.old_obj_warn != 0;
  o.align = s.align;
  o.min_enum_size = s.min_enum_size;
}

// option_fields packs the table into one 64-bit word, so a larger table would need a wider store.
static_assert(kSwitchMembers.size() <= 64);

// Unlike the PUSHOPT snapshot, this takes in the whole table. With just the first and third switch
// on, `switches` is 1 + 4 = 5.
OptionFields option_fields(const CompilerOptions& o) {
  OptionFields f{.align = o.align, .min_enum_size = o.min_enum_size};
  for (std::size_t i = 0; i < kSwitchMembers.size(); ++i) {
    // The widening comes before the shift because i can exceed the width of an int.
    f.switches |= std::uint64_t(o.*kSwitchMembers[i] ? 1 : 0) << i;
  }
  return f;
}

void restore_option_fields(CompilerOptions& o, const OptionFields& f) {
  for (std::size_t i = 0; i < kSwitchMembers.size(); ++i) o.*kSwitchMembers[i] = (f.switches >> i) & 1;
  o.align = f.align;
  o.min_enum_size = f.min_enum_size;
}

void set_align_or_enum_size(Parser& p, CompilerDirectiveKind kind, lexer::OnOff arg) {
  bool align = kind == CompilerDirectiveKind::Align;
  std::uint8_t& field = align ? p.sema.options.align : p.sema.options.min_enum_size;
  switch (arg.arg) {
    case SwitchArg::Off: field = 1; return;
    case SwitchArg::On: field = align ? 8 : 4; return;
    case SwitchArg::Number: {
      std::uint8_t v = arg.value;
      // Alignment accepts 1, 2, 4, 8 and 16, enumeration size 1, 2 and 4. Another number, such as
      // 3, leaves the earlier value in place.
      bool allowed = v == 1 || v == 2 || v == 4 || (align && (v == 8 || v == 16));
      if (allowed) field = v;
      return;
    }
    case SwitchArg::Invalid: return;
  }
}

void run_directive(Parser& p, const ParserToken& t) {
  check_cancelled(p);
  bool form = lexer::flag_form(t.payload);
  bool closed = lexer::flag_closed(t.payload);
  // An unclosed directive is an error in a plain run. With an active cursor the text may simply
  // have been cut off there, so its body is still read.
  if (!closed && !p.cursor.active()) {
    sema::DiagnosticMessage m;
    m.tag = sema::MessageTag::EndOfFileInComment;
    m.number = sema::token_position(p.sema, t.start).line + 1;
    // Before any significant token the directive itself is the range.
    if (p.current.start.value == 0) report_at(p, t, m);
    else report_or_hold(p, p.current.start, source::SourcePos{p.current.start.value + p.current.length}, m);
    return;
  }
  std::uint32_t body = t.offset + 2 + (form ? 1 : 0);
  std::uint32_t body_end = closed ? t.offset + t.length - (1 + (form ? 1 : 0)) : t.offset + t.length;
  // A closed directive ends before the cursor: nothing in it stops a completion run.
  if (!p.active && closed && inert_when_disabled(p.lexer.text().substr(body, std::max(body, body_end) - body))) return;
  note_skim_change(p);
  // The body is read from the lexer; only an $IF condition, read by the
  // token pump, sets the parse state aside (evaluate_condition).
  lexer::Lexer::Position saved = p.lexer.position();
  // The depth is kept to tell afterwards whether an include replaced the lexer.
  std::size_t include_depth = p.includes.size();
  p.lexer.set_range(body, std::max(body, body_end));

  lexer::SwitchLetter s = lexer::read_switch_letter(p.lexer);
  bool named = s.arg == SwitchArg::Invalid;
  // For `R+,Q-` both letters are applied and the loop breaks at the empty rest. For `R+,IFDEF X`
  // the read after the comma finds no switch letter, so the rest goes to run_named.
  while (!named) {
    if (p.active) apply_switch(p, s);
    std::string_view rest = p.lexer.rest();
    if (rest.empty() || rest.front() != ',') break;
    p.lexer.advance_to(p.lexer.position().cursor + 1);
    stop_at_cursor_in_body(p, t);
    s = lexer::read_switch_letter(p.lexer);
    named = s.arg == SwitchArg::Invalid;
  }
  if (named) run_named(p, t, saved.end);

  // After a started include the lexer already covers the new file, and this range would be wrong
  // for it; the includer's end then waits in the frame as resume_end.
  if (p.includes.size() == include_depth) p.lexer.set_range(saved.cursor, saved.end);
}

// Needs at least one open frame. The file is restored before the lexer is rebuilt, because the
// text is looked up through p.file, and the includer's saved trivia replaces what the include file
// left pending.
void end_include(Parser& p) {
  note_skim_include(p);
  IncludeFrame frame = std::move(p.includes.back());
  p.includes.pop_back();
  p.file = frame.file;
  p.base = frame.base;
  p.lexer = lexer::Lexer(sema::source_text(p.sema, p.file));
  p.lexer.set_range(frame.resume_offset, frame.resume_end);
  p.trivia = std::move(frame.trivia);
  p.peeked_trivia = frame.peeked_trivia;
}

}  // namespace parser
