/*
 * Checks how compiler directives steer the parser: which tokens conditional blocks let through,
 * how switches change the options, and how include files are spliced in. Many cases go through
 * pump, which steps a parser over an in-memory text and returns the words, the file of each word,
 * the messages and the final options for comparison. The $IF cases and the look-ahead cases depend
 * on declarations, so they parse a whole unit and look up what was declared. Two tests call the
 * conditional stack and the switch-to-field mapping directly, without any text.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "parser/directives.h"
#include "parser/tests/test_support.h"
#include "types/display.h"

namespace parser {
namespace {

// The significant tokens of a text as the grammar would see them, with the
// option state and messages at the end.
struct Pumped {
  std::vector<std::string> words;
  std::vector<std::string> files;  // the file of each word
  std::vector<std::string> messages;
  // Overwritten by pump once the text has been read, so it shows the state after the last
  // directive and not the state at some word.
  options::CompilerOptions options = test::default_options();
};

// Takes the text without its first word and puts "unit " in front. That word is the parser's first
// token, so directives at the start of the text are only met by the first bump below, when the
// observer is in place. It is stepped over before the loop and so does not appear in the words.
Pumped pump(testing::FrontEndDb& db, const std::string& path, const std::string& text) {
  testing::DiagnosticList list;
  // The leading word is read before the observer is installed.
  Parser p = testing::parser_over(db, path, "unit " + text);
  // The list is declared before the parser, so it is destroyed after it and the pointer stays
  // valid for as long as the parser lives.
  p.sema.observer = &list;
  Pumped out;
  // Steps past "unit" and carries out the directives that stand before the next token, so the
  // first word may already come from a later branch or from an include.
  bump(p);
  while (!at(p, TokenKind::EndOfFile)) {
    out.words.emplace_back(sema::token_text(p.sema, p.current.start, p.current.length));
    // The position is resolved to the file that holds the token, so a word from an include is
    // listed under the include's path and not under that of the including file.
    out.files.push_back(sema::token_location(p.sema, p.current.start).path);
    bump(p);
  }
  out.messages = list.messages();
  // Has to come after the loop, because directives change the parser's options while tokens are
  // read; a switch after the last word counts too.
  out.options = p.sema.options;
  return out;
}

// The form for a single text without includes. It builds a new database whose options carry the
// given defines, so nothing one case defines reaches the next.
Pumped pump(const std::string& text, std::vector<std::string> defines = {}) {
  options::CompilerOptions o = test::default_options();
  for (const std::string& d : defines) o.conditional_defines.emplace_back(d);
  testing::FrontEndDb db(o);
  return pump(db, "A.pas", text);
}

// The separator is added only once something is in the result. An empty list gives "", which lets
// a table row expect "no messages" with an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The second field is compared with a joined list: the words read in the conditional tests, the
// messages in ErrorsAndMessages.
struct TextCase {
  const char* text;
  const char* words;
};

// DEBUG is defined in every case and matches without regard to case, as the first row shows. To
// trace a nested row: with NOPE undefined the outer block is closed, so the inner $IFDEF DEBUG
// opens nothing, its $ELSE and $ENDIF belong to the inner block, C is still left out, and the
// outer $ELSE lets D through, which gives "D E".
TEST(Conditionals, CompiledTextFollowsTheStack) {
  const TextCase cases[] = {
      {"{$IFDEF debug} A {$ENDIF} B", "A B"},
      {"{$IFDEF NOPE} A {$ENDIF} B", "B"},
      {"{$IFNDEF NOPE} A {$ELSE} B {$ENDIF}", "A"},
      {"{$IFNDEF DEBUG} A {$ELSE} B {$ENDIF}", "B"},
      {"{$IFDEF} A {$ENDIF} B", "B"},
      {"{$IFDEF NOPE} {$IFDEF DEBUG} A {$ELSE} B {$ENDIF} C {$ELSE} D {$ENDIF} E", "D E"},
      {"{$IFDEF DEBUG} {$IFDEF NOPE} A {$ELSE} B {$ENDIF} C {$ENDIF} E", "B C E"},
      // An $ELSE without an open block disables until an unmatched end-if.
      {"{$ELSE} A {$ENDIF} B", "B"},
      {"{$ELSEIF DEBUG} A {$IFEND} B", "B"},
      // $ELSEIF after $ELSE is accepted; the taken block stays closed.
      {"{$IFDEF NOPE} A {$ELSE} B {$ELSEIF X} C {$ENDIF} D", "B D"},
      {"{$DEFINE Foo}{$IFDEF FOO} A {$ENDIF}{$UNDEF foo}{$IFDEF Foo} B {$ENDIF} C", "A C"},
      {"{$IFDEF NOPE}{$DEFINE X}{$ENDIF}{$IFDEF X} A {$ENDIF} B", "B"},
      {"{$IFDEF NOPE}{$UNDEF DEBUG}{$ENDIF}{$IFDEF DEBUG} A {$ENDIF}", "A"},
      {"(*$IFDEF NOPE*) A (*$ENDIF*) B", "B"},
      {"{$IFDEF MSWINDOWS} A {$ENDIF}{$IFDEF CPUX64} B {$ENDIF}", "A"},
      // Left out, other directives change nothing and the conditional ones still nest.
      {"{$IFDEF NOPE}{$L x.obj}{$LINKLIB 'z'}{$MESSAGE ERROR 'no'}{$R+}{$Q-}{$NOSUCH} A {$ENDIF} B", "B"},
      {"{$IFDEF NOPE}{$ifdef DEBUG} A {$else} B {$endif} C {$ENDIF} D", "D"},
      {"{$IFDEF NOPE}{$R+,IFDEF DEBUG} A {$ENDIF} B {$ENDIF} C", "C"},
      {"{$IFDEF NOPE}(*$IfNDef X*) A (*$EndIf*) B {$ENDIF} C", "C"},
      {"{$IFDEF NOPE}{$IF DEFINED(DEBUG)} A {$ELSEIF TRUE} B {$IFEND} C {$ENDIF} D", "D"},
      {"{$IFDEF NOPE}{$Define X}{$ENDIF}{$IFDEF X} A {$ENDIF}{$IFDEF NOPE}{$undef DEBUG}{$ENDIF}{$IFDEF DEBUG} B {$ENDIF}",
       "B"},
  };
  for (const auto& c : cases) {
    Pumped r = pump(c.text, {"DEBUG"});
    EXPECT_EQ(joined(r.words), c.words) << c.text;
    // The lenient rows rest on this check: a stray $ELSE, an $ELSEIF after $ELSE, an $IFDEF
    // without a name and an unknown directive in a closed block all pass without a message.
    EXPECT_TRUE(r.messages.empty()) << c.text << ": " << joined(r.messages);
  }
}

// Each call gets the frames, whether text is being read at that point, the operation and the truth
// of its condition, and returns whether text is read afterwards. The frames are changed in place,
// so the order of the calls matters.
TEST(Conditionals, StackOperations) {
  using conditional_stack::Op;
  std::vector<ConditionalFrame> frames;
  bool active = conditional_stack::apply_directive(frames, true, Op::Push, true);
  EXPECT_TRUE(active);
  // A second true branch after a taken one stays disabled.
  EXPECT_FALSE(conditional_stack::apply_directive(frames, active, Op::ElseIf, true));
  // A branch of this block was already taken, so $ELSE stays closed as well, but the frame still
  // notes that it was seen.
  EXPECT_FALSE(conditional_stack::apply_directive(frames, false, Op::Else, false));
  EXPECT_TRUE(frames.back().else_seen);
  // Closing goes back to the state outside the block. The block was opened while text was being
  // read, so the result is true even though false is passed as the present state.
  EXPECT_TRUE(conditional_stack::apply_directive(frames, false, Op::IfEnd, false));
  EXPECT_TRUE(frames.empty());
  // The opposite path: a first branch that is not taken leaves the block open to a later one, so
  // the $ELSEIF below with a true condition turns reading on.
  active = conditional_stack::apply_directive(frames, true, Op::Push, false);
  EXPECT_FALSE(active);
  EXPECT_TRUE(conditional_stack::apply_directive(frames, active, Op::ElseIf, true));
  // Inside a disabled parent nothing is taken.
  EXPECT_FALSE(conditional_stack::apply_directive(frames, false, Op::Push, true));
  // The block pushed just above was opened while nothing was read, so neither its true condition
  // nor its $ELSE can turn reading on.
  EXPECT_FALSE(conditional_stack::apply_directive(frames, false, Op::Else, false));
}

// The condition looks at the options in force at that point of the text: {$Z4} between two tests
// turns Z- into Z+, so both A and B are read. Arguments such as A8, an unknown name or RANGECHECKS
// ON close the branch and give E1030, while DEBUGINFO ON closes it without a message.
TEST(Conditionals, IfOptReadsTheOptionsAsTheyStand) {
  struct Case {
    const char* text;
    const char* words;
    const char* message;  // "" for none
  };
  const Case cases[] = {
      {"{$IFOPT C+} A {$ENDIF} B", "A B", ""},
      {"{$IFOPT R+} A {$ENDIF} B", "B", ""},
      {"{$R+}{$IFOPT R+} A {$ENDIF} B", "A B", ""},
      {"{$R-}{$IFOPT R-} A {$ENDIF} B", "A B", ""},
      {"{$RANGECHECKS ON}{$IFOPT R+} A {$ENDIF} B", "A B", ""},
      {"{$IFOPT Z-} A {$ENDIF}{$Z4}{$IFOPT Z+} B {$ENDIF}", "A B", ""},
      {"{$IFOPT A+} A {$ENDIF} B", "B", ""},
      {"{$IFOPT N+} A {$ENDIF} B", "B", ""},
      {"{$IFOPT A8} A {$ENDIF} B", "B", "E1030 Invalid compiler directive: 'IFOPT'"},
      {"{$IFOPT NOSUCH} A {$ENDIF} B", "B", "E1030 Invalid compiler directive: 'IFOPT'"},
      {"{$IFOPT RANGECHECKS ON} A {$ENDIF} B", "B", "E1030 Invalid compiler directive: 'IFOPT'"},
      {"{$IFOPT DEBUGINFO ON} A {$ENDIF} B", "B", ""},
  };
  for (const auto& c : cases) {
    Pumped r = pump(c.text);
    EXPECT_EQ(joined(r.words), c.words) << c.text;
    EXPECT_EQ(joined(r.messages), c.message) << c.text;
  }
}

// Each text starts from the default options, with an alignment of 8 and a minimum enum size of 1.
// A number that is not accepted ends at these same values: {$ALIGN 3} gives 8 and {$MINENUMSIZE 8}
// gives 1.
TEST(Directives, SwitchesSetTheirFields) {
  auto o = pump("{$ALIGN 3} A").options;
  EXPECT_EQ(o.align, 8);
  EXPECT_EQ(pump("{$A16} A").options.align, 16);
  EXPECT_EQ(pump("{$A-} A").options.align, 1);
  // Going down to 1 first shows that ON itself sets 8; starting from the default, the result would
  // look the same if ON did nothing.
  EXPECT_EQ(pump("{$A1}{$ALIGN ON} A").options.align, 8);
  EXPECT_EQ(pump("{$MINENUMSIZE 8} A").options.min_enum_size, 1);
  EXPECT_EQ(pump("{$MINENUMSIZE 2} A").options.min_enum_size, 2);
  EXPECT_EQ(pump("{$Z+} A").options.min_enum_size, 4);
  // One directive comment may hold several short switches separated by commas, and the ones after
  // the first must take effect too.
  o = pump("{$A4,R+,B+,J+} A").options;
  EXPECT_EQ(o.align, 4);
  EXPECT_TRUE(o.range_checks);
  EXPECT_TRUE(o.bool_eval);
  EXPECT_TRUE(o.writeable_const);
  o = pump("{$C-}{$E+}{$ZEROBASEDSTRINGS ON}{$HINTS ON}{$TYPEINFO ON}{$NXCOMPAT ON} A").options;
  EXPECT_FALSE(o.assertions);
  EXPECT_TRUE(o.old_obj_warn);
  EXPECT_TRUE(o.zero_based_strings);
  EXPECT_TRUE(o.hints);
  EXPECT_TRUE(o.type_info);
  // In a closed block both the long and the short form of a switch must leave the options as they
  // are.
  EXPECT_FALSE(pump("{$IFDEF NOPE}{$RANGECHECKS ON}{$R+}{$A2}{$ENDIF} A").options.range_checks);
  EXPECT_EQ(pump("{$IFDEF NOPE}{$A2}{$ENDIF} A").options.align, 8);
}

// The mapping returns a pointer to a member of the options, not a value. For a kind that has no
// such field it returns nullptr, so a caller has to check the result before using it.
TEST(Directives, SwitchFieldsFollowTheDirectiveOrder) {
  using lexer::CompilerDirectiveKind;
  using options::CompilerOptions;
  EXPECT_EQ(switch_field(CompilerDirectiveKind::Assertions), &CompilerOptions::assertions);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::Hints), &CompilerOptions::hints);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::LegacyIfEnd), &CompilerOptions::legacy_if_end);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::ObjExportAll), &CompilerOptions::obj_export_all);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::TypedAddress), &CompilerOptions::typed_address);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::ZeroBasedStrings), &CompilerOptions::zero_based_strings);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::TsAware), nullptr);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::AllowBind), nullptr);
  EXPECT_EQ(switch_field(CompilerDirectiveKind::Include), nullptr);
}

// Only part of the options is saved. Range checks, alignment, enum size and the E switch go back
// to what they were at $PUSHOPT, while string checks keep the value set in between.
TEST(Directives, PopOptRestoresTheSavedFieldsOnly) {
  auto o = pump("{$PUSHOPT}{$RANGECHECKS ON}{$STRINGCHECKS ON}{$A2}{$Z4}{$E+}{$POPOPT} A").options;
  EXPECT_FALSE(o.range_checks);
  EXPECT_TRUE(o.string_checks);
  EXPECT_EQ(o.align, 8);
  EXPECT_EQ(o.min_enum_size, 1);
  EXPECT_FALSE(o.old_obj_warn);
  // A $POPOPT with nothing pushed changes nothing, so the earlier {$R+} stands.
  o = pump("{$R+}{$POPOPT} A").options;
  EXPECT_TRUE(o.range_checks);
  // Two pushes and one pop: the pop returns to the second push, where R was already on and B was
  // not. The first push is still open when the text ends.
  o = pump("{$PUSHOPT}{$R+}{$PUSHOPT}{$B+}{$POPOPT} A").options;
  EXPECT_TRUE(o.range_checks);
  EXPECT_FALSE(o.bool_eval);
}

TEST(Directives, ErrorsAndMessages) {
  const TextCase cases[] = {
      {"A;\n\n{$IFDEF X", "E2057 Unexpected end of file in comment started on line 3"},
      {"{$FOO} A", "E1030 Invalid compiler directive: 'FOO'"},
      {"{$IFDEF NOPE}{$FOO}{$ENDIF} A", ""},
      {"{$MESSAGE 'hi there'} A", "hi there"},
      {"{$MESSAGE warn 'careful'} A", "careful"},
      {"{$I 'open} A", "E2052 Unterminated string"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(pump(c.text).messages), c.words) << c.text;
}

// Defs.inc defines FROMINC and the including file then sees it, so defines are shared between
// files and D is read. Names match in any case and with a backslash, a name without an extension
// finds More.pas, and the path reported is the one under which the file was added.
TEST(Includes, TokensComeFromTheIncludeFile) {
  testing::FrontEndDb db(test::default_options());
  db.add_text("dir/inc/Defs.inc", "{$DEFINE FROMINC} B C");
  db.add_text("dir/More.pas", "E");
  Pumped r = pump(db, "dir/A.pas", "{$I inc\\defs.INC} {$IFDEF FROMINC} D {$ENDIF} {$INCLUDE 'more'} F");
  EXPECT_EQ(joined(r.words), "B C D E F");
  EXPECT_EQ(joined(r.files), "dir/inc/Defs.inc dir/inc/Defs.inc dir/A.pas dir/More.pas dir/A.pas");
  EXPECT_TRUE(r.messages.empty()) << joined(r.messages);
}

// The star is replaced by the main file's name without its extension, so in dir/A.pas the name
// *.inc becomes A.inc, found in the same folder.
TEST(Includes, StarNameIsTheMainFilesName) {
  testing::FrontEndDb db(test::default_options());
  db.add_text("dir/A.inc", "B");
  Pumped r = pump(db, "dir/A.pas", "{$I *.inc} C");
  EXPECT_EQ(joined(r.words), "B C");
}

// A refused include is skipped and reading goes on after it. A.pas may not include itself, and
// nope is looked for as nope.pas. Then x.inc gives B and opens y.inc, which gives D; its include
// of x.inc is refused because x.inc is still being read, then E, C and F follow.
TEST(Includes, FailuresAreReported) {
  testing::FrontEndDb db(test::default_options());
  db.add_text("dir/x.inc", "B {$I y.inc} C");
  db.add_text("dir/y.inc", "D {$I x.inc} E");
  Pumped r = pump(db, "dir/A.pas", "{$I A.pas} {$I nope} {$I x.inc} F");
  EXPECT_EQ(joined(r.words), "B D E C F");
  // Ends the test on a wrong count, because the lines below index into the list.
  ASSERT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.messages[0], "E2245 Recursive include file 'A.pas'");
  EXPECT_EQ(r.messages[1], "x1026 File not found 'nope.pas'");
  EXPECT_EQ(r.messages[2], "E2245 Recursive include file 'x.inc'");
}

// Look-ahead that reads raw text past a token (subrange, class body, record
// constant field, type arguments) where an include ends or
// begins right after that token. Each include is padded so that offsets in it
// lie past the end of the including text, and the other way round.
TEST(Includes, LookAheadAcrossAnIncludeBoundaryReadsTheRightText) {
  struct Case {
    std::string interface_part;  // "@" is where the include stands
    std::string included;        // the include's text
    std::string name;            // a symbol to compare
  };
  const std::vector<Case> cases = {
      {"type TFoo = Integer; T = @; R = record A: T; end;", "TFoo", "T"},
      {"type TFoo = Integer; T = TFoo@ R = record A: T; end;", ";", "T"},
      {"type S = @..5; R = record A: S; end;", "1", "S"},
      {"type T = @ end;", "class", "T"},
      {"type T = @ private F: Integer; end;", "class", "T"},
      {"type R = record A, B: Integer; end; const C: R = (@: 1; B: 2);", "A", "C"},
      {"type R = record A, B: Integer; end; const C: R = (A: 1; B@ 2);", ":", "C"},
      {"type TList<T> = class end; V = TList@Integer>;", "<", "V"},
      {"type TList<T> = class end; V = TList<@>;", "Integer", "V"},
  };
  // These 4003 characters are one comment and a line break, so they move every later offset
  // without adding a token.
  const std::string pad = "{" + std::string(4000, 'x') + "}\n";
  // The two parses have separate databases, so the types are compared by their display text. A
  // name that was not declared gives "(none)" and must then be absent from both.
  auto declared = [](testing::FrontEndDb& db, const test::Run& run, const std::string& name) {
    types::Sym sym = test::own_sym(db, run.parsed.unit, name);
    if (!sym) return std::string("(none)");
    return types::fmt::display_ty_text(db, db.Sym_data(sym).ty);
  };
  for (const Case& c : cases) {
    std::string inline_text = c.interface_part;
    // The reference text has the include's content in place of the marker. The spaces keep it from
    // running into its neighbours, as the file boundary does in the other parse. Every case needs
    // an "@", since replace throws when find has no match.
    inline_text.replace(inline_text.find('@'), 1, " " + c.included + " ");
    testing::FrontEndDb plain_db(test::default_options());
    test::Run plain = test::parse_text(plain_db, "dir/U.pas", test::unit_text(inline_text));
    // First the include is padded, then the including text, so each of the two is once the longer
    // one.
    for (bool pad_include : {true, false}) {
      std::string with_include = c.interface_part;
      with_include.replace(with_include.find('@'), 1, "{$I part.inc}");
      testing::FrontEndDb db(test::default_options());
      db.add_text("dir/part.inc", pad_include ? pad + c.included : c.included);
      std::string text = test::unit_text(with_include);
      if (!pad_include) text = pad + text;
      test::Run run = test::parse_text(db, "dir/U.pas", text);
      // The expected messages are whatever the plain parse gives, so a case need not be free of
      // errors; the include only must not change them.
      EXPECT_EQ(joined(run.messages), joined(plain.messages)) << c.interface_part << " pad " << pad_include;
      EXPECT_EQ(declared(db, run, c.name), declared(plain_db, plain, c.name)) << c.interface_part;
    }
  }
}

TEST(Includes, PastTheSourceMapsLimitIsAReadError) {
  testing::FrontEndDb db(test::default_options());
  source::SourceFile big = db.add_text("dir/big.inc", "B");
  // Only "unit" has been read when this returns. The source map can therefore be filled before the
  // bump below meets the include.
  Parser p = testing::parser_over(db, "dir/A.pas", "unit {$I big.inc} C");
  testing::DiagnosticList list;
  p.sema.observer = &list;
  // Fill the map to its limit.
  std::uint64_t room = 0xFFFFFFFFull - p.sema.source_map.next_base();
  // The file is entered with a length that uses up the room left, whatever its real size is. This
  // call still has to succeed; it is the include read afterwards that finds no space.
  ASSERT_TRUE(p.sema.source_map.add_file(big, room, p.current.start, 4).ok());
  // Carries out the include, which fails with a message and adds no token, so the next token is C
  // from the main text.
  bump(p);
  EXPECT_EQ(sema::token_text(p.sema, p.current.start, p.current.length), "C");
  EXPECT_EQ(joined(list.messages()), "x2041 Read error on 'dir/big.inc'");
}

// Works on real files, because the lookup on disk is what is tested. The include asks for
// sub\JEDI.inc while the disk holds Sub/Jedi.Inc, so both the folder and the file name have to
// match in spite of their case.
TEST(Includes, FilesOnDiskMatchIgnoringCase) {
  auto dir = std::filesystem::temp_directory_path() / "corvane_cond_include_test";
  std::filesystem::create_directories(dir / "Sub");
  { std::ofstream(dir / "Sub" / "Jedi.Inc") << "B"; }
  // The stream above is a temporary that is closed at the end of its statement, so the text is on
  // disk before the parse looks for it.
  testing::FrontEndDb db(test::default_options());
  Pumped r = pump(db, (dir / "A.pas").string(), "{$I sub\\JEDI.inc} C");
  // The folder can go before the checks because the result already holds its own copies of the
  // words and messages.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(joined(r.words), "B C");
  EXPECT_TRUE(r.messages.empty()) << joined(r.messages);
}

}  // namespace
}  // namespace parser

namespace parser {
namespace {

// The second argument of the database lists the unit folders. The bare common.inc is found there
// although the including file lies elsewhere. A name with a folder part is not looked for there,
// so inc\common.inc fails, and the message shows it with a forward slash.
TEST(Includes, BareNamesAreAlsoFoundInTheUnitFolders) {
  auto dir = std::filesystem::temp_directory_path() / "corvane_cond_unit_dir_test";
  std::filesystem::create_directories(dir / "inc");
  { std::ofstream(dir / "inc" / "Common.inc") << "B"; }
  testing::FrontEndDb db(test::default_options(), {dir / "inc"});
  Pumped r = pump(db, "elsewhere/A.pas", "{$I common.inc} {$I inc\\common.inc} C");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(joined(r.words), "B C");
  EXPECT_EQ(joined(r.messages), "x1026 File not found 'inc/common.inc'");
}

}  // namespace
}  // namespace parser

namespace parser {
namespace {

// Which of two constants a conditional declares: "A" for the first branch,
// "B" for the second, "" for neither.
struct IfCase {
  const char* directives;  // "{$IF ...} const A = 1; {$ELSE...} const B = 2; {$IFEND}"
  const char* declared;
};

// Parses a whole unit with the directives in its interface and returns those of the names A, B and
// C that were declared, in that order. The messages are written through the pointer without a
// check, so it must not be null.
std::string branch_taken(const std::string& directives, bool tree, std::vector<std::string> defines,
                         std::vector<std::string>* messages) {
  options::CompilerOptions o = test::default_options();
  for (const std::string& d : defines) o.conditional_defines.emplace_back(d);
  testing::FrontEndDb db(o);
  // This small System unit gives conditions something to find in a used unit: RTLVersion >= 36 is
  // answered from its constant.
  db.add_main(db.add_text("System.pas", "unit System; interface const RTLVersion = 36; implementation end."),
              types::ModuleKind::Unit);
  // Foo and TRec stand before the directives because a condition is evaluated in the middle of the
  // parse, when only the declarations above it are known.
  std::string text = "unit U;\ninterface\nconst Foo = 1;\ntype TRec = Integer;\n" + directives + "\nimplementation\nend.\n";
  // Used units' names are searched as the database asks it (its postfix byte).
  ParseCursor cursor = tree ? test::tree_cursor() : ParseCursor{};
  cursor.postfix = 1;
  auto run = test::parse_text(db, "U.pas", text, cursor);
  *messages = run.messages;
  std::string out;
  // Asks the finished unit for its symbols instead of looking at tokens, so a branch counts only
  // if its declaration was really entered.
  for (const char* name : {"A", "B", "C"}) {
    if (db.Unit_data(run.parsed.unit).symbols.get(name, 0)) out += name;
  }
  return out;
}

TEST(Conditionals, IfExpressionsAreEvaluated) {
  // CompilerVersion behaves as 36 here: >= 35 and = 36.0 hold, >= 37 does not. For the generic
  // record, two Integer fields of 4 bytes make 8 and two Int64 fields make 16, while two Byte
  // fields stay below 8, so that case goes to $ELSE.
  const IfCase cases[] = {
      {"{$IF True} const A = 1; {$ELSE} const B = 2; {$IFEND}", "A"},
      {"{$IF False} const A = 1; {$ELSE} const B = 2; {$IFEND}", "B"},
      {"{$IF True} const A = 1; {$ELSEIF True} const B = 2; {$IFEND}", "A"},
      {"{$IF False} const A = 1; {$ELSEIF True} const B = 2; {$ELSE} const C = 3; {$IFEND}", "B"},
      {"{$IF Defined(X) and (CompilerVersion >= 35)} const A = 1; {$ELSE} const B = 2; {$IFEND}", "A"},
      {"{$IF Defined(NOPE) or (CompilerVersion >= 37)} const A = 1; {$ELSE} const B = 2; {$IFEND}", "B"},
      {"{$IF not Defined(NOPE) and (CompilerVersion = 36.0)} const A = 1; {$IFEND}", "A"},
      {"{$IF RTLVersion >= 36} const A = 1; {$ELSE} const B = 2; {$ENDIF}", "A"},
      {"{$IF Declared(Foo)} const A = 1; {$IFEND}{$IF Declared(Nope)} const B = 2; {$IFEND}", "A"},
      {"{$IF SizeOf(Integer) = 4} const A = 1; {$IFEND}{$IF SizeOf(TRec) = 8} const B = 2; {$IFEND}", "A"},
      {"{$IF Foo + 1 = 2} const A = 1; {$ELSE} const B = 2; {$IFEND}", "A"},
      // The size of a generic instance.
      {"type TFoo<T> = record X, Y: T; end; {$IF SizeOf(TFoo<Integer>) = 8} const A = 1; {$ELSE} const B = 2; "
       "{$IFEND}",
       "A"},
      {"type TFoo<T> = record X, Y: T; end; {$IF SizeOf(TFoo<Byte>) = 8} const A = 1; {$ELSE} const B = 2; {$IFEND}",
       "B"},
      {"type TFoo<T> = record X, Y: T; end; {$IF SizeOf(TFoo<Int64>) > SizeOf(TFoo<Integer>)} const A = 1; "
       "{$IFEND}",
       "A"},
      // An unknown name is no true condition.
      {"{$IF Unknown > 0} const A = 1; {$ELSE} const B = 2; {$IFEND}", "B"},
      // Nested in a branch not taken, nothing is evaluated or declared.
      {"{$IFDEF NOPE} {$IF True} const A = 1; {$ELSE} const B = 2; {$IFEND} {$ELSE} const C = 3; {$ENDIF}", "C"},
      // After $ELSE an $ELSEIF takes nothing.
      {"{$IF False} const A = 1; {$ELSE} const B = 2; {$ELSEIF True} const C = 3; {$IFEND}", "B"},
  };
  for (const IfCase& c : cases) {
    // A plain and a tree-building parse must take the same branch.
    for (bool tree : {false, true}) {
      std::vector<std::string> messages;
      EXPECT_EQ(branch_taken(c.directives, tree, {"X"}, &messages), c.declared) << c.directives << " tree " << tree;
      // The text after the check is evaluated only when the check fails, and then the list has a
      // first entry, so front() is not reached with an empty list.
      EXPECT_TRUE(messages.empty()) << c.directives << ": " << messages.front();
    }
  }
}

// Both branches declaring one name is no redeclaration: only one is read.
TEST(Conditionals, BranchNotTakenDeclaresNothing) {
  std::vector<std::string> messages;
  EXPECT_EQ(branch_taken("{$IF CompilerVersion > 30} const A = 1; {$ELSE} const A = 'x'; {$IFEND}", false, {},
                         &messages),
            "A");
  EXPECT_TRUE(messages.empty());
  // The counterpart: here the $ELSE branch is read, so the second A meets the first and is
  // reported once. This shows that the silence above comes from leaving the branch out. The result
  // is still "A", since the name is declared.
  EXPECT_EQ(branch_taken("const A = 1; {$IFDEF NOPE} {$ELSE} const A = 2; {$ENDIF}", false, {}, &messages), "A");
  EXPECT_EQ(messages, (std::vector<std::string>{"E2004 Identifier redeclared 'A'"}));
}

}  // namespace
}  // namespace parser
