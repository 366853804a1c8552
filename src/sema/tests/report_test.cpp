/*
 * Checks how a diagnostic is worded, placed and delivered. Message texts are compared first,
 * without any parse state. Then report is called on a small unit, and the same finding must reach
 * both the observer set in the state and the process-wide log sink. Source positions count from 1,
 * the range in a diagnostic counts lines and columns from 0, and the displayed text counts from 1
 * again.
 */
#include <mutex>

#include <gtest/gtest.h>

#include "parser/testing/frontend_db.h"
#include "sema/diagnostic.h"
#include "sema/state.h"
#include "utils/log.h"

namespace sema {
namespace {

// For a Directive token the second argument names the directive and appears in parentheses, as in
// 'Directive(Package)'; the other expected items pass 0 and show no such part.
TEST(Messages, TextsOfTheClosedSet) {
  struct Case {
    DiagnosticMessage message;
    const char* text;
  };
  // This message carries a line number instead of a text, so its fields are set by hand.
  DiagnosticMessage eof;
  eof.tag = MessageTag::EndOfFileInComment;
  eof.number = 12;
  DiagnosticMessage user = DiagnosticMessage::with_text(MessageTag::UserMessage, "plain words");
  // The severity leaves no trace in the text: a user message is shown as written, without a code
  // in front.
  user.severity = UserSeverity::Warn;
  const Case cases[] = {
      {DiagnosticMessage::expected_found(expected_token(lexer::TokenKind::Semicolon), 0, "identifier 'B'"),
       "E2029 'Semicolon' expected but identifier 'B' found"},
      {DiagnosticMessage::expected_found(expected_token(lexer::TokenKind::Directive),
                                         std::uint8_t(lexer::DirectiveKind::Package), "end-of-file"),
       "E2029 'Directive(Package)' expected but end-of-file found"},
      {DiagnosticMessage::expected_found(ExpectedItem::CommaColonOrAssign, 0, "number"),
       "E2029 ',' or ':' or ':=' expected but number found"},
      {DiagnosticMessage::with_text(MessageTag::Redeclared, "X"), "E2004 Identifier redeclared 'X'"},
      {DiagnosticMessage::with_text(MessageTag::InvalidDirective, "FOO"), "E1030 Invalid compiler directive: 'FOO'"},
      {DiagnosticMessage::with_text(MessageTag::RecursiveInclude, "a.inc"), "E2245 Recursive include file 'a.inc'"},
      {DiagnosticMessage::with_text(MessageTag::FileNotFound, "b.inc"), "x1026 File not found 'b.inc'"},
      {DiagnosticMessage::with_text(MessageTag::UnitNotFound, "U"), "F2613 Unit 'U' not found"},
      {DiagnosticMessage::with_text(MessageTag::PrivateOrProtectedExpected, {}), "E2375 PRIVATE or PROTECTED expected"},
      {eof, "E2057 Unexpected end of file in comment started on line 12"},
      {user, "plain words"},
      {DiagnosticMessage::with_text(MessageTag::NestingTooDeep, {}), "x1028 Nesting too deep (more than 1000 levels)"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_text(c.message), c.text);
}

class CaptureSink final : public utils::log::Sink {
 public:
  // Accepts each level and target, so this sink does not filter out the event under test.
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override {
    // Keeps the vector intact if events arrive from several threads. The test reads it without the
    // lock, after the sink has been detached.
    std::lock_guard lock(mu);
    events.push_back(e);
  }
  std::mutex mu;
  std::vector<utils::log::Event> events;
};

class Collect final : public DiagnosticObserver {
 public:
  void on_diagnostic(const Diagnostic& d) override { seen.push_back(d); }
  std::vector<Diagnostic> seen;
};

// Position 11 is offset 10 plus one: "unit U;" and its line break take 8 bytes, the indentation 2
// more. "interface" has 9 letters, so its end is position 20.
TEST(Report, LogsAnInfoEventAndTellsTheObserver) {
  parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
  types::UnitInfo key = db.add_main(db.add_text("src/U.pas", "unit U;\n  interface\n"), types::ModuleKind::Unit);
  SemaState state = parser::testing::new_state(db, db.create_unit(key), false);
  Collect collect;
  // The state holds a plain pointer to the observer, which therefore has to stay alive while
  // report runs.
  state.observer = &collect;
  CaptureSink sink;
  utils::log::set_sink(&sink, utils::log::Level::Trace);
  // "interface" starts at offset 10: line 2, column 3.
  report(state, source::SourcePos{11}, source::SourcePos{20}, DiagnosticMessage::with_text(MessageTag::Redeclared, "Q"));
  // Detached before the assertions: a failing ASSERT leaves the test at once, and the global
  // pointer would then refer to a destroyed local.
  utils::log::set_sink(nullptr, utils::log::Level::Error);

  ASSERT_EQ(collect.seen.size(), 1u);
  const Diagnostic& d = collect.seen[0];
  EXPECT_EQ(d.severity, Severity::Error);
  // Second line and third column, counted from 0. The end column is 2 + 9 = 11, just behind the
  // word; the displayed text adds one and shows 2:3.
  EXPECT_EQ(d.range.start_line, 1u);
  EXPECT_EQ(d.range.start_column, 2u);
  EXPECT_EQ(d.range.end_column, 11u);
  EXPECT_EQ(diagnostic_display(d), "[Error] src/U.pas:2:3: E2004 Identifier redeclared 'Q'");
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].level, utils::log::Level::Info);
  EXPECT_EQ(sink.events[0].target, "tessit_sema");
  ASSERT_EQ(sink.events[0].fields.size(), 1u);
  EXPECT_EQ(sink.events[0].fields[0].name, "message");
  EXPECT_EQ(sink.events[0].fields[0].value, "[Error] src/U.pas:2:3: E2004 Identifier redeclared 'Q'");
}

TEST(Report, TokenTextAndLocation) {
  parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
  types::UnitInfo key = db.add_main(db.add_text("U.pas", "unit U;\nuses X;"), types::ModuleKind::Unit);
  SemaState state = parser::testing::new_state(db, db.create_unit(key), false);
  EXPECT_EQ(token_text(state, source::SourcePos{9}, 4), "uses");
  SourceLocation loc = token_location(state, source::SourcePos{14});
  EXPECT_EQ(location_display(loc), "U.pas:2:6");
}

}  // namespace
}  // namespace sema
