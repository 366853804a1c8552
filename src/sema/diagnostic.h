// The closed set of messages the front end and the analysis report, in the
// Delphi compiler's words, and the diagnostic record they become.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lexer/token_kind.h"
#include "source/line_map.h"

namespace sema {

enum class MessageTag : std::uint8_t {
  InvalidDirective,         // E1030
  UndeclaredIdentifier,     // E2003
  Redeclared,               // E2004
  PackedNotAllowed,         // E2006
  ExpressionMustBeBoolean,  // E2012
  FunctionNeedsResultType,  // E2023
  InvalidResultType,        // E2024
  ProcedureWithResultType,  // E2025
  Expected,                 // E2029
  UnterminatedString,       // E2052
  EndOfFileInComment,       // E2057
  UnsatisfiedForward,       // E2065
  IncompleteType,           // E2086
  DivisionByZero,           // E2098
  ProcedureOrFunctionExpected,    // E2122
  MemberExpected,                 // E2123
  RecursiveInclude,               // E2245
  PrivateOrProtectedExpected,     // E2375
  CircularUnitReference,          // F2047
  LineTooLong,                    // F2069
  RecursivelyUsesItself,          // F2092
  UnitNotFound,                   // F2613
  FileNotFound,                   // x1026
  UserMessage,                    // $MESSAGE text
  ReadError,                      // x2041
  NestingTooDeep,                 // x1028: beyond kMaxNesting levels
};
inline constexpr int kMessageTagCount = 26;

// Levels of parentheses, nested types, typed constants or statement blocks
// the parser follows; deeper input is reported once and skipped.
inline constexpr std::uint32_t kMaxNesting = 1000;

// The first payload byte of E2029: 0 to 104 a token kind, then the items below.
enum class ExpectedItem : std::uint8_t {
  CommaOrColon = 105,
  CommaColonOrAssign = 106,
  StringConstant = 107,
  Identifier = 108,
  IdentifierOrNumber = 109,
  OperatorName = 110,
  Type = 111,
  Expression = 112,
};
constexpr ExpectedItem expected_token(lexer::TokenKind kind) {
  return static_cast<ExpectedItem>(static_cast<std::uint8_t>(kind));
}

enum class UserSeverity : std::uint8_t { Hint, Warn, Error, Fatal };

struct DiagnosticMessage {
  MessageTag tag = MessageTag::Expected;
  ExpectedItem expected{};      // E2029
  std::uint8_t expected_payload = 0;  // E2029: the token payload of a payload-carrying kind
  std::string text;             // name, found text, file name or user text
  std::uint32_t number = 0;     // E2057: the one-based line
  UserSeverity severity = UserSeverity::Hint;

  static DiagnosticMessage with_text(MessageTag tag, std::string text);
  static DiagnosticMessage expected_found(ExpectedItem item, std::uint8_t payload,
                                          std::string found);
  friend bool operator==(const DiagnosticMessage&, const DiagnosticMessage&) = default;
};

// "E2029 'Semicolon' expected but identifier 'B' found".
std::string message_text(const DiagnosticMessage& message);
// "'Semicolon'", "'Directive(Package)'", "Identifier".
std::string expected_item_text(ExpectedItem item, std::uint8_t payload);

enum class Severity : std::uint8_t { Hint, Info, Warning, Error };
std::string_view severity_name(Severity severity);

struct Diagnostic {
  Severity severity = Severity::Error;
  std::string path;
  source::LineColumnRange range;  // zero-based lines and columns
  std::string message;
};

// "[Error] path:line:col: text", line and column one-based.
std::string diagnostic_display(const Diagnostic& diagnostic);

// Receives every diagnostic as it is reported (tests and the probe).
class DiagnosticObserver {
 public:
  virtual void on_diagnostic(const Diagnostic& diagnostic) = 0;

 protected:
  ~DiagnosticObserver() = default;
};

}  // namespace sema
