/*
 * Decides whether a condition text holds. lex_into cuts the text into tokens, parse turns them
 * into nodes that name their children by index, and eval_condition walks those nodes to a bool or
 * an EvalError. Tokens and nodes hold views into the condition text, so the text must stay alive
 * until evaluation is done, while the tokens may go once parsing ends. Parse failures travel as
 * empty optionals and evaluation failures as values; condition_holds turns both into false and
 * logs them.
 */
#include "msbuild/condition.h"

#include <unicode/utf8.h>

#include "msbuild/text.h"
#include "runestr/rune_str.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace msbuild {

namespace {

// Deeper nesting than any real condition; bounds the parser's and the
// evaluator's recursion on hostile input.
constexpr uint32_t kMaxNesting = 200;

using utils::ascii::hex_value;
using utils::ascii::is_digit;
constexpr bool is_alpha(char c) { return utils::ascii::is_letter(c); }

// Length in bytes of the UTF-8 character at the start of `text` (1 for an
// invalid byte).
size_t char_length(std::string_view text) {
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
  return i > 0 ? size_t(i) : 1;
}

// Accumulates digits in `base` from text[i]; false on overflow of int64.
bool accumulate(std::string_view text, size_t& i, int base, bool negative, int64_t& value) {
  value = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? hex_value(text[i]) : (is_digit(text[i]) ? text[i] - '0' : -1);
    // Stopping at a foreign character is a success, so callers look at i to see whether there were
    // digits and what follows them.
    if (d < 0) break;
    if (__builtin_mul_overflow(value, int64_t(base), &value)) return false;
    // Negative values are built by subtracting, so -9223372036854775808 is read without overflow;
    // its magnitude alone would not fit int64.
    if (negative ? __builtin_sub_overflow(value, int64_t(d), &value)
                 : __builtin_add_overflow(value, int64_t(d), &value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace condition {

// Compares just what the token's kind carries, so the numbers 0x10 and 16 are equal although their
// texts differ.
bool operator==(const ConditionToken& a, const ConditionToken& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident:
    case TokenKind::Property:
    case TokenKind::Other:
      return a.text == b.text;
    case TokenKind::Str:
      return a.text == b.text && a.closed == b.closed;
    case TokenKind::Number:
      return a.number == b.number;
    default:
      return true;
  }
}

// Splits the text without failing: what fits no rule becomes an Other token, which parse_operand
// refuses and binding_power does not treat as an operator.
void lex_into(std::string_view text, std::vector<ConditionToken>& out) {
  out.clear();
  size_t i = 0;
  auto simple = [&](TokenKind kind, size_t len) {
    out.push_back({kind, false, 0, text.substr(i, len)});
    i += len;
  };
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    size_t ws = 0;
    if (starts_with_white_space(rest, ws)) {
      i += ws;
      continue;
    }
    char c = rest[0];
    char next = rest.size() > 1 ? rest[1] : '\0';
    switch (c) {
      case '\'': {
        // There is no escape for a quote: the next one ends the string. Without one the string
        // takes the rest of the text and closed stays false.
        size_t close = text.find('\'', i + 1);
        bool closed = close != std::string_view::npos;
        size_t end = closed ? close : text.size();
        out.push_back({TokenKind::Str, closed, 0, text.substr(i + 1, end - i - 1)});
        i = closed ? end + 1 : end;
        continue;
      }
      case '$':
        if (next == '(') {
          size_t close = text.find(')', i + 2);
          size_t end = close == std::string_view::npos ? text.size() : close;
          out.push_back({TokenKind::Property, false, 0,
                         trim_white_space(text.substr(i + 2, end - i - 2))});
          i = close == std::string_view::npos ? end : end + 1;
        } else {
          simple(TokenKind::Other, 1);
        }
        continue;
      case '!': simple(next == '=' ? TokenKind::NotEq : TokenKind::Not, next == '=' ? 2 : 1); continue;
      case '=':
        // A single = is no operator, so the expression ends before it: 'a' = 'b' parses as the
        // lone text a, which eval_condition reports as a type error.
        if (next == '=') simple(TokenKind::Eq, 2);
        else simple(TokenKind::Other, 1);
        continue;
      case '<': simple(next == '=' ? TokenKind::LessEq : TokenKind::Less, next == '=' ? 2 : 1); continue;
      case '>': simple(next == '=' ? TokenKind::GreaterEq : TokenKind::Greater, next == '=' ? 2 : 1); continue;
      case '(': simple(TokenKind::LParen, 1); continue;
      case ')': simple(TokenKind::RParen, 1); continue;
      case ',': simple(TokenKind::Comma, 1); continue;
      default: break;
    }
    if (is_digit(c) || c == '-') {
      size_t start = i;
      int64_t value = 0;
      bool ok;
      size_t digits_from;
      if (c == '0' && (next == 'x' || next == 'X')) {
        i += 2;
        digits_from = i;
        ok = accumulate(text, i, 16, false, value);
      } else {
        bool negative = c == '-';
        if (negative) ++i;
        digits_from = i;
        ok = accumulate(text, i, 10, negative, value);
      }
      if (!ok) {  // out of range: the whole digit run is one unreadable token
        // accumulate stopped at the digit that overflowed; the remaining digits are skipped here,
        // or they would be lexed as a second number.
        bool hex = i - start >= 2 && (text[start + 1] == 'x' || text[start + 1] == 'X');
        while (i < text.size() && (hex ? hex_value(text[i]) >= 0 : is_digit(text[i]))) ++i;
        out.push_back({TokenKind::Other, false, 0, text.substr(start, i - start)});
      } else if (i == digits_from) {  // "-" or "0x" without digits
        out.push_back({TokenKind::Other, false, 0, text.substr(start, i - start)});
      } else {
        out.push_back({TokenKind::Number, false, value, text.substr(start, i - start)});
      }
      continue;
    }
    // A hyphen may continue a word but not start one, so and-or is one identifier and not two
    // operators.
    if (is_alpha(c) || c == '_') {
      size_t start = i++;
      while (i < text.size() &&
             (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '_' || text[i] == '-')) {
        ++i;
      }
      std::string_view word = text.substr(start, i - start);
      TokenKind kind = runestr::eq_ignore_ascii_case(word, "and")  ? TokenKind::And
                       : runestr::eq_ignore_ascii_case(word, "or") ? TokenKind::Or
                                                  : TokenKind::Ident;
      out.push_back({kind, false, 0, word});
      continue;
    }
    // Steps over a whole UTF-8 character, so the token's text is not cut inside one.
    simple(TokenKind::Other, char_length(rest));
  }
}

std::vector<ConditionToken> lex(std::string_view text) {
  std::vector<ConditionToken> out;
  lex_into(text, out);
  return out;
}

namespace {

// Binding power of a binary operator token, 0 for any other token.
uint8_t binding_power(TokenKind kind, BinaryOp& op) {
  switch (kind) {
    case TokenKind::Or: op = BinaryOp::Or; return 1;
    case TokenKind::And: op = BinaryOp::And; return 2;
    case TokenKind::Eq: op = BinaryOp::Eq; return 3;
    case TokenKind::NotEq: op = BinaryOp::NotEq; return 3;
    case TokenKind::Less: op = BinaryOp::Less; return 3;
    case TokenKind::LessEq: op = BinaryOp::LessEq; return 3;
    case TokenKind::Greater: op = BinaryOp::Greater; return 3;
    case TokenKind::GreaterEq: op = BinaryOp::GreaterEq; return 3;
    default: return 0;
  }
}

// Children are added before their parent, so ids point backwards. Ids are used rather than
// references because push_back may move the nodes.
ExprId add(ConditionExpr& out, ExprNode node) {
  out.nodes.push_back(node);
  return ExprId{uint32_t(out.nodes.size() - 1)};
}

const ConditionToken* peek(const TokenCursor& cursor) {
  return cursor.pos < cursor.tokens.size() ? &cursor.tokens[cursor.pos] : nullptr;
}

// Called by parse_operand with the cursor on the parenthesis. Accepts an empty list; a comma must
// be followed by another argument, so f(1,) fails when parse meets the closing parenthesis.
std::optional<ExprId> parse_call(TokenCursor& cursor, std::string_view name, ConditionExpr& out) {
  ++cursor.pos;  // the "("
  // Arguments are parsed first (their nodes come before the call's) and
  // their ids collected here, then copied to one contiguous run.
  std::vector<ExprId> args;
  uint16_t depth = 1;
  const ConditionToken* t = peek(cursor);
  if (t && t->kind == TokenKind::RParen) {
    ++cursor.pos;
  } else {
    while (true) {
      std::optional<ExprId> arg = parse(cursor, 0, out);
      if (!arg) return std::nullopt;
      args.push_back(*arg);
      depth = std::max<uint16_t>(depth, out[*arg].depth + 1);
      t = peek(cursor);
      if (t && t->kind == TokenKind::Comma) {
        ++cursor.pos;
        continue;
      }
      if (t && t->kind == TokenKind::RParen) {
        ++cursor.pos;
        break;
      }
      return std::nullopt;
    }
  }
  ExprNode call{ExprKind::Call};
  call.text = name;
  call.depth = depth;
  // Nested calls have stored their own runs by now. In f(1, g(2)) the call g takes args[0], then f
  // takes args[1] and args[2], so f has first 1 and second 2.
  call.first = uint32_t(out.args.size());
  call.second = uint32_t(args.size());
  out.args.insert(out.args.end(), args.begin(), args.end());
  return add(out, call);
}

std::optional<ExprId> parse_operand(TokenCursor& cursor, ConditionExpr& out) {
  const ConditionToken* t = peek(cursor);
  if (!t) return std::nullopt;
  ++cursor.pos;
  switch (t->kind) {
    case TokenKind::Str: {
      ExprNode n{ExprKind::Text};
      n.text = t->text;
      return add(out, n);
    }
    case TokenKind::Number: {
      ExprNode n{ExprKind::Number};
      n.number = t->number;
      return add(out, n);
    }
    case TokenKind::Property: {
      ExprNode n{ExprKind::Property};
      n.text = t->text;
      return add(out, n);
    }
    case TokenKind::Ident: {
      const ConditionToken* next = peek(cursor);
      if (!next || next->kind != TokenKind::LParen) return std::nullopt;
      return parse_call(cursor, t->text, out);
    }
    case TokenKind::Not: {
      // Power 4 is above the binary operators, so ! takes just the next operand: !'a' == 'b'
      // groups as (!'a') == 'b', and negating a comparison needs parentheses.
      std::optional<ExprId> operand = parse(cursor, 4, out);
      if (!operand) return std::nullopt;
      ExprNode n{ExprKind::Not};
      n.first = operand->value;
      n.depth = uint16_t(out[*operand].depth + 1);
      return add(out, n);
    }
    case TokenKind::LParen: {
      std::optional<ExprId> inner = parse(cursor, 0, out);
      const ConditionToken* close = peek(cursor);
      if (!inner || !close || close->kind != TokenKind::RParen) return std::nullopt;
      ++cursor.pos;
      return inner;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Precedence climbing: reads one operand, then folds in operators of at least min_power as long as
// they follow. In A == B and C == D, the right side of == is parsed with power 4 and gives B, then
// the right side of and is parsed with power 3 and gives C == D. Once nesting is raised, failures
// break out of the loop instead of returning, so the count is lowered again.
std::optional<ExprId> parse(TokenCursor& cursor, uint8_t min_power, ConditionExpr& out) {
  if (cursor.nesting >= kMaxNesting) return std::nullopt;
  ++cursor.nesting;
  std::optional<ExprId> left = parse_operand(cursor, out);
  while (left) {
    const ConditionToken* t = peek(cursor);
    BinaryOp op{};
    uint8_t power = t ? binding_power(t->kind, op) : 0;
    if (power == 0 || power < min_power) break;
    ++cursor.pos;
    // Asking for one more than the operator's own power leaves an equal operator to this loop, so
    // A or B or C groups as (A or B) or C.
    std::optional<ExprId> right = parse(cursor, uint8_t(power + 1), out);
    // A missing right side fails the expression rather than leaving the part before the operator
    // as the result.
    if (!right) {
      left.reset();
      break;
    }
    ExprNode n{ExprKind::Binary};
    n.op = op;
    n.first = left->value;
    n.second = right->value;
    // A leaf has depth 1, so a chain of 200 plain operands reaches depth 200 and passes, and one
    // more operand fails.
    n.depth = uint16_t(std::max(out[*left].depth, out[*right].depth) + 1);
    // Left-associative chains grow deep without nesting; bound them too.
    if (n.depth > kMaxNesting) {
      left.reset();
      break;
    }
    left = add(out, n);
  }
  --cursor.nesting;
  return left;
}

}  // namespace condition

namespace {

// Reuses the caller's buffers. When it returns false, out may hold nodes of a half-read
// expression, so it must not be evaluated.
bool parse_into(std::string_view text, std::vector<condition::ConditionToken>& tokens,
                ConditionExpr& out) {
  condition::lex_into(text, tokens);
  out.clear();
  condition::TokenCursor cursor{tokens};
  std::optional<ExprId> root = condition::parse(cursor, 0, out);
  if (!root) return false;
  out.root = *root;
  return true;
}

EvalError type_error(std::string_view message) {
  return EvalError{EvalError::Kind::TypeError, std::string(message)};
}

// A plain decimal integer: an optional sign, then digits only, in range.
std::optional<int64_t> read_integer(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  // Leftover characters make the text no integer: 12a, 1.5 and a quoted 0x10 are refused, though
  // an unquoted 0x10 reaches here as 16.
  if (!accumulate(text, i, 10, negative, value) || i != text.size()) return std::nullopt;
  return value;
}

// Equality compares text without regard to ASCII case, so '1' == '01' is false. The ordering
// operators need an integer on both sides, so '9' < '10' is decided by value.
std::variant<bool, EvalError> compare(BinaryOp op, std::string_view left, std::string_view right) {
  if (op == BinaryOp::Eq) return runestr::eq_ignore_ascii_case(left, right);
  if (op == BinaryOp::NotEq) return !runestr::eq_ignore_ascii_case(left, right);
  std::optional<int64_t> a = read_integer(left);
  std::optional<int64_t> b = a ? read_integer(right) : std::nullopt;
  if (!a || !b) return type_error("expected numeric operand");
  switch (op) {
    case BinaryOp::Less: return *a < *b;
    case BinaryOp::LessEq: return *a <= *b;
    case BinaryOp::Greater: return *a > *b;
    default: return *a >= *b;
  }
}

// The name is checked before the argument count, so an unknown function is reported as such
// whatever its arguments.
std::variant<bool, EvalError> eval_call(const ConditionExpr& expr, const ExprNode& call,
                                        const EvalContext& context) {
  bool exists = runestr::eq_ignore_ascii_case(call.text, "Exists");
  if (!exists && !runestr::eq_ignore_ascii_case(call.text, "HasTrailingSlash")) {
    return EvalError{EvalError::Kind::UnknownFunction, std::string(call.text)};
  }
  // Must come before args[call.first] is read: for an empty list that index can lie past the end
  // of args.
  if (call.second != 1) {
    return type_error(exists ? "Exists expects single argument."
                             : "HasTrailingSlash expects single argument.");
  }
  std::string storage;
  auto arg = eval_operand(expr, expr.args[call.first], context, storage);
  if (auto* error = std::get_if<EvalError>(&arg)) return std::move(*error);
  std::string_view text = std::get<std::string_view>(arg);
  if (!exists) return !text.empty() && (text.back() == '\\' || text.back() == '/');
  return context.files.exists(resolve_project_path(context, text));
}

}  // namespace

std::string debug_text(const EvalError& error) {
  const char* kind = error.kind == EvalError::Kind::TypeError ? "TypeError" : "UnknownFunction";
  std::string out = kind;
  out += "(\"";
  for (char c : error.payload) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\")";
  return out;
}

// The result may point into storage, so the caller keeps storage alive and unchanged while it uses
// the view.
std::variant<std::string_view, EvalError> eval_operand(const ConditionExpr& expr, ExprId node,
                                                       const EvalContext& context,
                                                       std::string& storage) {
  const ExprNode& n = expr[node];
  switch (n.kind) {
    case ExprKind::Text:
      return expand_properties(context, n.text, storage);
    case ExprKind::Number:
      // Numbers turn into decimal text, so 0x10 == 16 compares 16 with 16 and holds.
      storage = std::to_string(n.number);
      return std::string_view(storage);
    case ExprKind::Property:
      // An undefined property counts as empty text, not as an error.
      return context.properties.get(n.text).value_or(std::string_view());
    default:
      return type_error("expected scalar operand");
  }
}

std::variant<bool, EvalError> eval_condition(const ConditionExpr& expr, ExprId node,
                                             const EvalContext& context) {
  const ExprNode& n = expr[node];
  switch (n.kind) {
    case ExprKind::Binary: {
      if (n.op == BinaryOp::And || n.op == BinaryOp::Or) {
        auto left = eval_condition(expr, ExprId{n.first}, context);
        if (std::holds_alternative<EvalError>(left)) return left;
        // "and" stops at false, "or" at true.
        if (std::get<bool>(left) == (n.op == BinaryOp::Or)) return left;
        // The left side did not settle the result, so the right side alone does. When the right
        // side is skipped, errors in it go unnoticed.
        return eval_condition(expr, ExprId{n.second}, context);
      }
      // Two buffers, because both views must stay valid until compare has run.
      std::string left_storage, right_storage;
      auto left = eval_operand(expr, ExprId{n.first}, context, left_storage);
      if (auto* error = std::get_if<EvalError>(&left)) return std::move(*error);
      auto right = eval_operand(expr, ExprId{n.second}, context, right_storage);
      if (auto* error = std::get_if<EvalError>(&right)) return std::move(*error);
      return compare(n.op, std::get<std::string_view>(left), std::get<std::string_view>(right));
    }
    case ExprKind::Not: {
      auto operand = eval_condition(expr, ExprId{n.first}, context);
      // Only a bool is negated; an error passes through, so a failing condition does not become
      // true under !.
      if (auto* value = std::get_if<bool>(&operand)) return !*value;
      return operand;
    }
    case ExprKind::Call:
      return eval_call(expr, n, context);
    default:
      return type_error("Expect boolean condition");
  }
}

std::optional<ConditionExpr> parse_condition(std::string_view text) {
  std::vector<condition::ConditionToken> tokens;
  ConditionExpr expr;
  if (!parse_into(text, tokens, expr)) return std::nullopt;
  return expr;
}

bool condition_holds(std::string_view text, const EvalContext& context) {
  // Reused between calls: a project evaluates thousands of conditions.
  thread_local std::vector<condition::ConditionToken> tokens;
  // Overwritten by each call on the thread, so nothing that runs during evaluation may call
  // condition_holds again. Between calls its texts may point to memory that is gone; parse_into
  // clears them before use.
  thread_local ConditionExpr expr;
  if (!parse_into(text, tokens, expr)) {
    CORVANE_LOG(Warn, kEvalLogTarget, "Failed to parse condition `{}` in {}", text,
                context.project_file);
    return false;
  }
  auto result = eval_condition(expr, expr.root, context);
  if (auto* value = std::get_if<bool>(&result)) return *value;
  const EvalError& error = std::get<EvalError>(result);
  CORVANE_LOG_FIELDS(Warn, kEvalLogTarget, "Failed to evaluate the condition. " + debug_text(error),
                     {utils::log::field("condition", text)});
  return false;
}

}  // namespace msbuild
