/*
 * Turns the text of a cross-reference into a Cref in two passes, and prints tokens and results as
 * debug text. tokenize_cref cuts the text into a token list closed by Eof, and CrefParser walks
 * that list once from left to right by recursive descent, looking one token ahead. Failures come
 * back as a utils::Error: the tokenizer stops at the first bad character, the parser at the first
 * token it did not expect. Parser messages and debug text share the same kind names, so renaming a
 * kind changes both.
 */
#include "xmldoc/cref.h"

#include <fmt/format.h>

#include "utils/ascii.h"
#include "utils/quoted_text.h"

namespace xmldoc::cref {

namespace {

using Kind = CrefTokenKind;

// Indexed by the numeric value of CrefTokenKind, so the order here must match the enum in the
// header; a kind added there needs its name at the same place here.
constexpr std::string_view kKindNames[] = {
    "Dot", "Bar", "Comma", "LParen", "RParen", "LAngle", "RAngle", "LBrace", "RBrace", "Tilde", "Array", "Of", "Const",
    "Ident", "Eof",
};

bool ident_start(char c) { return utils::ascii::is_letter(c) || c == '_'; }
bool ident_part(char c) { return ident_start(c) || utils::ascii::is_digit(c); }

std::optional<Kind> punctuation(char c) {
  switch (c) {
    case '.': return Kind::Dot;
    case '|': return Kind::Bar;
    case ',': return Kind::Comma;
    case '(': return Kind::LParen;
    case ')': return Kind::RParen;
    case '<': return Kind::LAngle;
    case '>': return Kind::RAngle;
    case '{': return Kind::LBrace;
    case '}': return Kind::RBrace;
    case '~': return Kind::Tilde;
    default: return std::nullopt;
  }
}

// Keywords match in any letter case, so "Array" and "ARRAY" both give Kind::Array. tokenize_cref
// then drops the word, since only Ident tokens carry text.
Kind word_kind(std::string_view word) {
  if (utils::ascii::eq_ignore_case(word, "of")) return Kind::Of;
  if (utils::ascii::eq_ignore_case(word, "array")) return Kind::Array;
  if (utils::ascii::eq_ignore_case(word, "const")) return Kind::Const;
  return Kind::Ident;
}

// Each step returns whether it succeeded; the first failure leaves its
// message in `error`.
class CrefParser {
 public:
  // Keeps a reference to the token list, which must outlive the parser. Nothing resets the
  // position, so one instance serves one parse() call.
  explicit CrefParser(const std::vector<CrefToken>& tokens) : tokens_(tokens) {}

  std::optional<Cref> parse() {
    Cref cref;
    bool has_bar = false;
    // Without this scan of the whole list, the names of a qualifier could not be told from those
    // of the path: "A.B|C" has the qualifier "A.B" and the path C, while "A.B" is all path.
    for (const CrefToken& t : tokens_) has_bar = has_bar || t.kind == Kind::Bar;
    if (has_bar) {
      std::string qualifier;
      if (!expect_ident(qualifier)) return std::nullopt;
      while (peek().kind == Kind::Dot) {
        ++pos_;
        std::string part;
        if (!expect_ident(part)) return std::nullopt;
        qualifier += '.';
        qualifier += part;
      }
      if (!expect(Kind::Bar)) return std::nullopt;
      cref.unit_qualifier = std::move(qualifier);
    }
    if (!dotted_names(cref.path)) return std::nullopt;
    if (peek().kind == Kind::LParen) {
      ++pos_;
      Signature sig;
      // "Foo()" gives a signature without parameters, which differs from "Foo" with no signature
      // at all. Once a comma is taken another type must follow, so "(A,)" fails.
      if (peek().kind != Kind::RParen) {
        do {
          CrefParamType param;
          if (!param_type(param)) return std::nullopt;
          sig.param_types.push_back(std::move(param));
        } while (take(Kind::Comma));
      }
      if (!expect(Kind::RParen)) return std::nullopt;
      // A result type is read only after a closing parenthesis; "Foo~Boolean" fails below with
      // "Expected Eof, got Tilde".
      if (take(Kind::Tilde)) {
        CrefTypeName result;
        if (!type_name(result)) return std::nullopt;
        sig.result_type = std::move(result);
      }
      cref.signature = std::move(sig);
    }
    // Leftover tokens are an error, which also catches a second bar: "A|B|C" ends with "Expected
    // Eof, got Bar".
    if (!expect(Kind::Eof)) return std::nullopt;
    return cref;
  }

  std::string error;

 private:
  // Past the end this yields eof_, whose default kind is Eof, so an empty list reads as the end of
  // input instead of out of bounds.
  const CrefToken& peek() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }
  bool take(Kind kind) {
    if (peek().kind != kind) return false;
    ++pos_;
    return true;
  }
  bool expect(Kind kind) {
    if (take(kind)) return true;
    error = fmt::format("Expected {}, got {}", kKindNames[static_cast<int>(kind)], token_debug(peek()));
    return false;
  }
  bool expect_ident(std::string& out) {
    if (peek().kind != Kind::Ident) {
      error = fmt::format("Expected identifier, got {}", token_debug(peek()));
      return false;
    }
    out = peek().text;
    ++pos_;
    return true;
  }

  bool simple_name(SimpleName& name) {
    if (!expect_ident(name.ident)) return false;
    // The closing bracket must match the opening one: "TList<T}" fails with "Expected RAngle, got
    // RBrace". Parameters are plain identifiers, so the nested "A<B<C>>" fails at its second "<".
    Kind close = Kind::RAngle;
    TypeParamList list;
    if (take(Kind::LAngle)) {
      list.style = TypeParamStyle::Angle;
    } else if (take(Kind::LBrace)) {
      list.style = TypeParamStyle::Brace;
      close = Kind::RBrace;
    } else {
      return true;
    }
    do {
      std::string param;
      if (!expect_ident(param)) return false;
      list.type_params.push_back(std::move(param));
    } while (take(Kind::Comma));
    if (!expect(close)) return false;
    name.type_param_list = std::move(list);
    return true;
  }

  bool dotted_names(std::vector<SimpleName>& names) {
    do {
      SimpleName name;
      if (!simple_name(name)) return false;
      names.push_back(std::move(name));
    } while (take(Kind::Dot));
    return true;
  }

  // On success `names` holds at least one entry, because dotted_names reads a name before it looks
  // for a dot; append_type_name relies on this when it calls front().
  bool type_name(CrefTypeName& out) {
    if (!dotted_names(out.names)) return false;
    out.kind = out.names.size() > 1 ? CrefTypeName::Kind::Qualified : CrefTypeName::Kind::Simple;
    return true;
  }

  bool param_type(CrefParamType& out) {
    if (take(Kind::Array)) {
      if (!expect(Kind::Of)) return false;
      // "array of const" is complete here and leaves `type` empty.
      if (take(Kind::Const)) {
        out.kind = CrefParamType::Kind::VariantOpenArray;
        return true;
      }
      out.kind = CrefParamType::Kind::OpenArray;
    } else if (peek().kind == Kind::Ident && utils::ascii::eq_ignore_case(peek().text, "void")) {
      // The tokenizer has no keyword for "void", so it arrives as an Ident. It is special only as
      // a parameter's first word; in "array of void" it is read as an ordinary type name.
      ++pos_;
      out.kind = CrefParamType::Kind::Void;
      return true;
    } else {
      out.kind = CrefParamType::Kind::Type;
    }
    // The optional needs a value before type_name can fill it in place.
    out.type.emplace();
    return type_name(*out.type);
  }

  const std::vector<CrefToken>& tokens_;
  std::size_t pos_ = 0;
  CrefToken eof_;
};

void append_list(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    utils::append_quoted(out, items[i]);
  }
  out += ']';
}

void append_name(std::string& out, const SimpleName& name) {
  out += "SimpleName { ident: ";
  utils::append_quoted(out, name.ident);
  out += ", type_param_list: ";
  if (!name.type_param_list) {
    out += "None";
  } else {
    out += "Some(TypeParamList { style: ";
    out += name.type_param_list->style == TypeParamStyle::Angle ? "Angle" : "Brace";
    out += ", type_params: ";
    append_list(out, name.type_param_list->type_params);
    out += " })";
  }
  out += " }";
}

void append_names(std::string& out, const std::vector<SimpleName>& names) {
  out += '[';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    append_name(out, names[i]);
  }
  out += ']';
}

void append_type_name(std::string& out, const CrefTypeName& type) {
  if (type.kind == CrefTypeName::Kind::Simple) {
    out += "Simple(";
    append_name(out, type.names.front());
  } else {
    out += "Qualified(";
    append_names(out, type.names);
  }
  out += ')';
}

void append_param(std::string& out, const CrefParamType& param) {
  switch (param.kind) {
    case CrefParamType::Kind::Void: out += "Void"; return;
    case CrefParamType::Kind::VariantOpenArray: out += "VariantOpenArray"; return;
    case CrefParamType::Kind::OpenArray: out += "OpenArray("; break;
    case CrefParamType::Kind::Type: out += "Type("; break;
  }
  // Only OpenArray and Type get here, the two kinds for which param_type has filled `type`.
  append_type_name(out, *param.type);
  out += ')';
}

}  // namespace

utils::Result<std::vector<CrefToken>> tokenize_cref(std::string_view text) {
  std::vector<CrefToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      ++i;
    } else if (std::optional<Kind> kind = punctuation(c)) {
      tokens.push_back({*kind, {}});
      ++i;
    } else if (ident_start(c) || c == '&') {
      bool escaped = c == '&';
      while (i < text.size() && text[i] == '&') ++i;
      // Leading ampersands are dropped, so "&&Foo" gives the identifier Foo. An identifier must
      // follow directly: a lone "&" or "& Foo" fails with "Invalid identifier: 38", the character
      // code of the ampersand.
      if (escaped && (i == text.size() || !ident_start(text[i])))
        return utils::Error{fmt::format("Invalid identifier: {}", int('&'))};
      std::size_t start = i;
      while (i < text.size() && ident_part(text[i])) ++i;
      std::string_view word = text.substr(start, i - start);
      // The ampersand switches keyword matching off: "&Array" is an Ident with the text "Array",
      // while "Array" is the keyword.
      Kind kind = escaped ? Kind::Ident : word_kind(word);
      tokens.push_back({kind, kind == Kind::Ident ? std::string(word) : std::string()});
    } else {
      // The cast keeps the number in the message positive for bytes from 0x80 up, where a plain
      // char may be negative.
      return utils::Error{fmt::format("Invalid token: {}", int(static_cast<unsigned char>(c)))};
    }
  }
  tokens.push_back({Kind::Eof, {}});
  return tokens;
}

utils::Result<Cref> parse_cref(const std::vector<CrefToken>& tokens) {
  CrefParser parser(tokens);
  if (std::optional<Cref> cref = parser.parse()) return std::move(*cref);
  return utils::Error{std::move(parser.error)};
}

utils::Result<Cref> parse_cref_entry(std::string_view text) {
  utils::Result<std::vector<CrefToken>> tokens = tokenize_cref(text);
  if (!tokens) return tokens.error();
  return parse_cref(*tokens);
}

std::string token_debug(const CrefToken& token) {
  std::string out(kKindNames[static_cast<int>(token.kind)]);
  if (token.kind == Kind::Ident) {
    out += '(';
    utils::append_quoted(out, token.text);
    out += ')';
  }
  return out;
}

std::string cref_debug(const Cref& cref) {
  std::string out = "Cref { ";
  // An absent qualifier or signature is left out entirely, whereas an absent result type or type
  // parameter list is printed as "None".
  if (cref.unit_qualifier) {
    out += "unit_qualifier: ";
    utils::append_quoted(out, *cref.unit_qualifier);
    out += ", ";
  }
  out += "path: ";
  append_names(out, cref.path);
  if (cref.signature) {
    out += ", signature: Signature { param_types: [";
    for (std::size_t i = 0; i < cref.signature->param_types.size(); ++i) {
      if (i) out += ", ";
      append_param(out, cref.signature->param_types[i]);
    }
    out += "], result_type: ";
    if (cref.signature->result_type) {
      out += "Some(";
      append_type_name(out, *cref.signature->result_type);
      out += ')';
    } else {
      out += "None";
    }
    out += " }";
  }
  out += " }";
  return out;
}

}  // namespace xmldoc::cref
