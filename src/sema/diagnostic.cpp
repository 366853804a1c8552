/*
 * Builds the front end's messages and turns them into text. A `DiagnosticMessage` holds a tag and
 * raw operands, and `message_text` puts the wording around them, asking `expected_item_text` for
 * what a syntax error was waiting for. `diagnostic_display` works on the later form, a
 * `Diagnostic` whose message is already text, and adds severity and position.
 */
#include "sema/diagnostic.h"

#include <fmt/format.h>

namespace sema {

// Serves the tags whose only operand is a text; the other fields keep their defaults.
DiagnosticMessage DiagnosticMessage::with_text(MessageTag tag, std::string text) {
  DiagnosticMessage m;
  m.tag = tag;
  m.text = std::move(text);
  return m;
}

// `found` goes into the message unquoted, so it must bring its own quotes, as in "identifier 'B'".
DiagnosticMessage DiagnosticMessage::expected_found(ExpectedItem item, std::uint8_t payload,
                                                    std::string found) {
  DiagnosticMessage m;
  m.tag = MessageTag::Expected;
  m.expected = item;
  m.expected_payload = payload;
  m.text = std::move(found);
  return m;
}

// One byte covers two ranges: the special items from 105 up have fixed wording, and any lower
// value is a token kind shown by its name.
std::string expected_item_text(ExpectedItem item, std::uint8_t payload) {
  switch (item) {
    case ExpectedItem::CommaOrColon: return "',' or ':'";
    case ExpectedItem::CommaColonOrAssign: return "',' or ':' or ':='";
    case ExpectedItem::StringConstant: return "String constant";
    case ExpectedItem::Identifier: return "Identifier";
    case ExpectedItem::IdentifierOrNumber: return "Identifier or number";
    case ExpectedItem::OperatorName: return "Operator Name";
    case ExpectedItem::Type: return "Type";
    case ExpectedItem::Expression: return "Expression";
    default: break;
  }
  // Undoes the cast in `expected_token`, so `TokenKind` values must stay below 105 to keep clear
  // of the special items.
  auto kind = static_cast<lexer::TokenKind>(item);
  std::string_view name = lexer::token_kind_name(kind);
  if (kind == lexer::TokenKind::Directive) {
    return fmt::format("'{}({})'", name,
                       lexer::directive_kind_name(static_cast<lexer::DirectiveKind>(payload)));
  }
  if (kind == lexer::TokenKind::EndOfLine) {
    constexpr std::string_view kEndings[] = {"Lf", "CrLf", "Cr"};
    // The payload picks the line ending: 1 gives CrLf, and 3 or more gives "?" instead of reading
    // past the table.
    return fmt::format("'{}({})'", name, payload < 3 ? kEndings[payload] : "?");
  }
  // Other kinds that carry a payload show it as a plain number.
  if (lexer::has_payload(kind)) return fmt::format("'{}({})'", name, payload);
  return fmt::format("'{}'", name);
}

// Each tag uses just the fields it needs. The switch has no default, so a compiler that checks
// enumerations can point out a new tag without a case.
std::string message_text(const DiagnosticMessage& m) {
  switch (m.tag) {
    case MessageTag::InvalidDirective: return fmt::format("E1030 Invalid compiler directive: '{}'", m.text);
    case MessageTag::UndeclaredIdentifier: return fmt::format("E2003 Undeclared identifier '{}'", m.text);
    case MessageTag::Redeclared: return fmt::format("E2004 Identifier redeclared '{}'", m.text);
    case MessageTag::PackedNotAllowed: return "E2006 PACKED not allowed here";
    case MessageTag::ExpressionMustBeBoolean: return "E2012 Type of expression must be BOOLEAN";
    case MessageTag::FunctionNeedsResultType: return "E2023 Function needs result type";
    case MessageTag::InvalidResultType: return "E2024 Invalid function result type";
    case MessageTag::ProcedureWithResultType: return "E2025 Procedure cannot have a result type";
    case MessageTag::Expected:
      return fmt::format("E2029 {} expected but {} found",
                         expected_item_text(m.expected, m.expected_payload), m.text);
    case MessageTag::UnterminatedString: return "E2052 Unterminated string";
    case MessageTag::EndOfFileInComment:
      // The line number is one-based already and is printed without adding one.
      return fmt::format("E2057 Unexpected end of file in comment started on line {}", m.number);
    case MessageTag::UnsatisfiedForward:
      return fmt::format("E2065 Unsatisfied forward or external declaration '{}'", m.text);
    case MessageTag::IncompleteType: return fmt::format("E2086 Type '{}' is not yet completely defined", m.text);
    case MessageTag::DivisionByZero: return "E2098 Division by zero";
    case MessageTag::ProcedureOrFunctionExpected: return "E2122 PROCEDURE or FUNCTION expected";
    case MessageTag::MemberExpected: return "E2123 PROCEDURE, FUNCTION, PROPERTY, or VAR expected";
    case MessageTag::RecursiveInclude: return fmt::format("E2245 Recursive include file '{}'", m.text);
    case MessageTag::PrivateOrProtectedExpected: return "E2375 PRIVATE or PROTECTED expected";
    case MessageTag::CircularUnitReference: return fmt::format("F2047 Circular unit reference to '{}'", m.text);
    case MessageTag::LineTooLong: return "F2069 Line too long (more than 1023 characters)";
    case MessageTag::RecursivelyUsesItself:
      return fmt::format("F2092 Program or unit '{}' recursively uses itself", m.text);
    case MessageTag::UnitNotFound: return fmt::format("F2613 Unit '{}' not found", m.text);
    case MessageTag::FileNotFound: return fmt::format("x1026 File not found '{}'", m.text);
    // The user's text is passed on word for word, without a code; its `severity` plays no part in
    // the text.
    case MessageTag::UserMessage: return m.text;
    case MessageTag::ReadError: return fmt::format("x2041 Read error on '{}'", m.text);
    case MessageTag::NestingTooDeep:
      // The limit is printed from the constant, so the wording follows a change of `kMaxNesting`.
      return fmt::format("x1028 Nesting too deep (more than {} levels)", kMaxNesting);
  }
  // A tag outside the enumeration falls back to its bare text.
  return m.text;
}

std::string_view severity_name(Severity severity) {
  constexpr std::string_view kNames[] = {"Hint", "Info", "Warning", "Error"};
  // The mask keeps the index within the four names, which must stand in the order of `Severity`;
  // an out-of-range 5 would read entry 1, "Info".
  return kNames[static_cast<std::uint8_t>(severity) & 3];
}

std::string diagnostic_display(const Diagnostic& d) {
  return fmt::format("[{}] {}:{}:{}: {}", severity_name(d.severity), d.path, d.range.start_line + 1,
                     d.range.start_column + 1, d.message);
}

}  // namespace sema
