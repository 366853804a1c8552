/*
 * Reads type expressions and builds the syntax node and the semantic type in one pass. parse_type
 * first offers the input to parse_structured_type, then opens a node with no kind yet and hands it
 * to parse_form, which picks a reader by the current token. The reader gives the node its kind,
 * and parse_type closes it unless a type name has already done so. The site passed down carries
 * the symbol being declared, or a null symbol for a type written inline. Annotations have their
 * own entry, which goes straight to a type name where that gives the same result. Bounds, lengths,
 * code pages and enumeration values share one constant reader.
 */
#include "parser/type_exprs.h"

#include <optional>
#include <string>
#include <vector>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/names.h"
#include "parser/params.h"
#include "parser/routines.h"
#include "parser/skip.h"
#include "parser/structs.h"
#include "sema/decl.h"
#include "sema/members.h"
#include "sema/scope.h"
#include "sema/type_build.h"
#include "types/const_ops.h"
#include "utils/panic.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using sema::ty::ConstOperand;
using syntax::NodeKind;
using types::Sym;
using types::Ty;

// A subrange bound, string length, code page or enumeration value: a
// constant expression whose names are looked up in the used units too
// (Low(Integer) needs System), as a parse with full search does.
ConstOperand read_const(Parser& p, std::uint8_t power = 0) {
  // The flag sits in the parser's shared cursor state, so the caller's value is put back once the
  // operand is read.
  std::uint8_t saved = p.cursor.postfix;
  p.cursor.postfix = 1;
  sema::expr::Operand value = parse_constant_operand(p, power);
  p.cursor.postfix = saved;
  // An operand without a type of its own gets the type that expr_symbol_type finds for it. The
  // value may be empty, and callers either test it or pass it on as it is.
  return {std::move(value.value), value.ty ? value.ty : sema::expr::expr_symbol_type(p.sema, value)};
}

// Whether the name at `current` begins a subrange: ".." follows, or "(" or
// ".." follows a run of identifiers and dots.
[[gnu::always_inline]] inline bool name_starts_subrange(Parser& p) {
  // One peeked token settles "A..B". Longer beginnings need the scan below.
  const ParserToken& next = peek_token(p);
  if (next.kind == TokenKind::DotDot) return true;
  // A copy runs ahead, so the parser's own lexer keeps its position. For "Low(Integer)..5" the
  // scan passes "Low" and answers true at "("; for "System.Integer;" it passes two names and a dot
  // and answers false at ";".
  lexer::Lexer scan = p.lexer;
  // `current` is a name, which the loop passes: the look-ahead serves as well.
  scan.set_range(lexer_reads_current(p) ? p.current.offset : next.offset, lookahead_end(p));
  // Only the first raw token is read in the parser's current mode; the ones after it are read in
  // the normal mode.
  lexer::LexMode mode = p.lex_mode;
  while (auto t = lexer::next_raw_token(scan, mode)) {
    mode = lexer::LexMode::Normal;
    TokenKind k = t->kind;
    // Kinds numbered below 8 and compiler directives neither continue the run nor end it.
    if (static_cast<std::uint8_t>(k) < 8 || k == TokenKind::CompilerDirective) continue;
    if (is_ident_like(k) || k == TokenKind::Dot) continue;
    return k == TokenKind::OpenParen || k == TokenKind::DotDot;
  }
  // Running out of tokens leaves the name to be read as a type name.
  return false;
}

// The node was opened before the low bound, and which form it holds is settled by the caller, so
// its kind is set here only after both bounds are read. A bound without a value is not rejected
// here but goes to make_subrange_ty as read.
Ty parse_subrange_type(Parser& p, Sym sym, Checkpoint& node) {
  ConstOperand low = read_const(p);
  expect_token(p, TokenKind::DotDot);
  // Before a value the high bound takes no "=": that one starts the value.
  ConstOperand high =
      read_const(p, p.value_after_type ? types::ops::binding_power(types::ops::BinaryOp::Equal) : std::uint8_t{0});
  set_node_kind(p, node, NodeKind::SubrangeType);
  return sema::ty::make_subrange_ty(p.sema, sym, low, high);
}

// One enumeration element: its name and an optional «= constant»; its
// declaration runs from its documentation or attributes to the token after it.
void parse_enum_member(Parser& p, Ty enum_ty, bool publish, std::int64_t& next) {
  // `next` is the number an element gets when it has no "=", and it is updated for the element
  // after it: "(A, B = 5, C)" gives 0, 5 and 6.
  const source::SourcePos first = p.current.start;
  // The declaration info is taken at the element's first token, before attributes and name move
  // the parser on.
  sema::decl::DeclInfo info = take_decl_info(p, first);
  std::vector<types::Attribute> attributes;
  if (at(p, TokenKind::OpenBracket)) attributes = read_own_attributes(p);
  Checkpoint node = open_node(p, NodeKind::EnumMember);
  const source::SourcePos start = info.doc_start.value ? info.doc_start : first;
  Ident id = parse_ident(p, IdentMode::Plain);
  if (id.kibitz && id.ok()) widen_past_cursor(p);
  std::int64_t value = next;
  if (at(p, TokenKind::Equal)) {
    bump(p);
    ConstOperand c = read_const(p);
    // If the constant has no value, or none that converts to a code, the element keeps the number
    // it would have had without "=".
    if (c.value) {
      if (auto code = types::const_value_as_char_code_checked(*c.value)) value = *code;
    }
  }
  // The counter moves before the name is checked, so an element whose name could not be read still
  // uses up a number and later ones do not shift.
  next = value + 1;
  if (!id.ok()) {
    close_node(p, node);
    return;
  }
  source::SourcePos end{id.start.value + id.length};
  Sym member = sema::decl::declare(p.sema, info, {id.value_text, id.start, end, id.kibitz},
                                   sema::decl::DeclKind::EnumMember);
  sema::decl::set_ty(p.sema, member, enum_ty);
  sema::decl::set_enum_member_value(p.sema, member, types::ConstValue::integer(static_cast<std::int32_t>(value)));
  // The member itself is declared in the enumeration's scope. Publishing gives a second symbol,
  // which may be null, and which must carry the same attributes.
  Sym published = publish ? sema::decl::publish_enum_member(p.sema, member, id.start, end) : Sym{};
  if (!attributes.empty()) {
    // This has to come first, because the next statement moves the vector away.
    if (published) published.set_attrs(p.sema.database(), attributes);
    member.set_attrs(p.sema.database(), std::move(attributes));
  }
  finish_decl_node(p, node, member, start, p.current.start, id.start, id.length);
}

Ty parse_enum_type(Parser& p, Sym sym, Checkpoint& node) {
  // Without a symbol the enumeration stays Anonymous whatever the scoped_enums option says.
  // Members are published in each mode but Scoped.
  types::EnumScoping mode = types::EnumScoping::Anonymous;
  if (sym) mode = p.sema.options.scoped_enums ? types::EnumScoping::Scoped : types::EnumScoping::Named;
  expect_token(p, TokenKind::OpenParen);
  Ty ty = sema::ty::declare_enum_type(p.sema, sym, mode);
  // The scope is tied to the new type, so the type must be declared first. It is popped before ")"
  // is expected, which keeps it open only while elements are read.
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::enumeration(ty));
  std::int64_t next = 0;
  std::size_t count = 0;
  while (true) {
    check_cancelled(p);
    // A ")" ends the list only after at least one element. So "(A, )" is accepted, while "()"
    // still goes to parse_enum_member, which finds no name there.
    if (at(p, TokenKind::CloseParen) && count > 0) break;
    parse_enum_member(p, ty, mode != types::EnumScoping::Scoped, next);
    ++count;
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  sema::scope::pop_scope(p.sema);
  expect_token(p, TokenKind::CloseParen);
  set_node_kind(p, node, NodeKind::EnumType);
  return ty;
}

// The declared symbol travels in the reference kind. With it, parse_type_name can enter a target
// that is not known yet into the open type section, so "PNode = ^TNode" may stand before TNode.
// With a null symbol the target goes through the ordinary lookup.
Ty parse_pointer_type(Parser& p, Sym sym, Checkpoint& node) {
  expect_token(p, TokenKind::Caret);
  Ty target = parse_type_reference(p, TypeRefKind::pointer(sym));
  set_node_kind(p, node, NodeKind::PointerType);
  return sema::ty::make_pointer_type(p.sema, sym, target);
}

// The element is read as a full type, so "set of 0..7" and "set of (A, B)" work as well as a name.
// Its site carries no symbol, which leaves an inline element type undeclared.
Ty parse_set_type(Parser& p, Sym sym, Checkpoint& node) {
  expect_token(p, TokenKind::Set);
  expect_token(p, TokenKind::Of);
  Ty element = parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::OrdinalType));
  set_node_kind(p, node, NodeKind::SetType);
  return sema::ty::make_set_type(p.sema, sym, element);
}

// At least one entry is pushed, even for "array[] of T". An empty vector in parse_array_type
// therefore means that no bracket was written, and so a dynamic array.
std::vector<Ty> parse_array_index_list(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ArrayIndexList);
  expect_token(p, TokenKind::OpenBracket);
  // The indexes end at "," and "]", not before the array's value.
  TypeBeforeValue inside(p, false);
  std::vector<Ty> indices;
  while (true) {
    check_cancelled(p);
    indices.push_back(parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::OrdinalType)));
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
    // A comma right before "]" is accepted and adds no index.
    if (at(p, TokenKind::CloseBracket)) break;
  }
  expect_token(p, TokenKind::CloseBracket);
  close_node(p, node);
  return indices;
}

Ty parse_array_type(Parser& p, Sym sym, Checkpoint& node) {
  expect_token(p, TokenKind::Array);
  std::vector<Ty> indices;
  if (at(p, TokenKind::OpenBracket)) indices = parse_array_index_list(p);
  expect_token(p, TokenKind::Of);
  Ty element = parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::Type));
  set_node_kind(p, node, NodeKind::ArrayType);
  if (indices.empty()) return sema::ty::make_dynamic_array_ty(p.sema, sym, element);
  // «array[A, B] of T» is «array[A] of array[B] of T»; only the outermost is sym's.
  Ty built = element;
  // The loop works from the innermost index outwards. For "array[A, B, C] of T" it wraps T with C,
  // then with B, both under a null symbol, and the return below adds A under `sym`.
  for (std::size_t i = indices.size(); i > 1; --i) built = sema::ty::make_array_ty(p.sema, {}, indices[i - 1], built);
  return sema::ty::make_array_ty(p.sema, sym, indices[0], built);
}

Ty parse_file_type(Parser& p, Sym sym, Checkpoint& node) {
  expect_token(p, TokenKind::File);
  // Plain "file" makes no new type: the symbol is given the built-in one, and the node counts as a
  // name. Only "file of T" builds a type.
  if (!at(p, TokenKind::Of)) {
    set_node_kind(p, node, NodeKind::NameReference);
    Ty file = sema::builtins_of::file(p.sema);
    sema::decl::set_ty(p.sema, sym, file);
    return file;
  }
  bump(p);
  Ty element = parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::Type));
  set_node_kind(p, node, NodeKind::FileType);
  return sema::ty::make_file_type(p.sema, sym, element);
}

// The result is empty when the constant has no value; the caller passes that on to
// make_codepage_string_ty.
std::optional<types::ConstValue> parse_code_page(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::CodePage);
  expect_token(p, TokenKind::OpenParen);
  ConstOperand c = read_const(p);
  expect_token(p, TokenKind::CloseParen);
  close_node(p, node);
  return c.value;
}

// Three forms start with this keyword: "type of T" gives a class reference, "type T" a distinct
// copy of T, and "type AnsiString(1252)" a string with a code page. The caller must stand at the
// keyword; anything else panics, as it would be an error in the parser and not in the source.
Ty parse_distinct_type(Parser& p, Sym sym, Checkpoint& node) {
  if (!at(p, TokenKind::Type)) utils::panic("Expect `type` keyword");
  bump(p);
  if (at(p, TokenKind::Of)) {
    bump(p);
    // With the unspecified kind the name takes no part in forward references, so it must resolve
    // by ordinary lookup.
    Ty named = parse_type_name(p, TypeRefKind::unspecified());
    set_node_kind(p, node, NodeKind::TypeOfType);
    return sema::ty::make_class_ref_type(p.sema, sym, named);
  }
  Ty base = parse_type_reference(p, TypeRefKind::unspecified());
  if (at(p, TokenKind::OpenParen)) {
    std::optional<types::ConstValue> code_page = parse_code_page(p);
    set_node_kind(p, node, NodeKind::DistinctType);
    return sema::ty::make_codepage_string_ty(p.sema, sym, code_page);
  }
  set_node_kind(p, node, NodeKind::DistinctType);
  return sema::ty::make_distinct_copy(p.sema, sym, base);
}

// Heading tails here take no body, so the site only tells the tail where it stands.
sema::KibitzSite heading_site(KibitzTypeSite site) {
  // The context byte holds a KibitzSite only for a TypeDecl site, so the cast is valid only in
  // that case.
  return site.tag == KibitzTypeSite::Tag::TypeDecl ? static_cast<sema::KibitzSite>(site.context)
                                                   : sema::KibitzSite::LocalDecl;
}

// The current token must be "procedure" or "function": it is consumed without a check, and
// whatever is not "function" counts as a procedure.
Ty parse_procedural_type(Parser& p, KibitzTypeSite site, Checkpoint& node) {
  types::RoutineKind kind = at(p, TokenKind::Function) ? types::RoutineKind::Function : types::RoutineKind::Procedure;
  bump(p);
  sema::decl::RoutineHeading heading = parse_heading_tail(p, HeadingKind::ProceduralType, heading_site(site), kind);
  set_node_kind(p, node, NodeKind::ProceduralType);
  // declare_routine reads the heading, so its parameters are released only afterwards.
  Ty ty = sema::decl::declare_routine(p.sema, site.declared(), heading);
  release_params(p, heading.params);
  return ty;
}

// A method reference: an interface type with one "Invoke" method.
Ty parse_method_reference(Parser& p, KibitzTypeSite site, Checkpoint& node) {
  // parse_form has already seen "reference" followed by "to", so a mismatch here or below is a
  // broken call and not bad source.
  if (!at_directive(p, DirectiveKind::Reference)) utils::panic("Expect `reference` directive");
  bump(p);
  if (!at(p, TokenKind::To)) utils::panic("Expect `to` keyword");
  bump(p);
  // This stays in force when neither keyword follows: the error is reported, no token is skipped,
  // and the heading is read as a function's.
  types::RoutineKind kind = types::RoutineKind::Function;
  if (at(p, TokenKind::Procedure)) {
    kind = types::RoutineKind::Procedure;
    bump(p);
  } else if (at(p, TokenKind::Function)) {
    bump(p);
  } else {
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
      stop_with_token_class(p, sema::TokenClass::ProcedureOrFunction);
    }
    report_at_current(p, sema::DiagnosticMessage{.tag = sema::MessageTag::ProcedureOrFunctionExpected});
  }
  Sym sym = site.declared();
  // The calls that set the ancestor and the Reference flag are given no type, so they rely on the
  // type begun here and its scope. The scope stays open until the "Invoke" method has its full
  // heading.
  Ty ty = sema::ty::begin_object_type(p.sema, sym, types::ObjectKind::Interface);
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::object(ty));
  sema::ty::set_implicit_ancestor(p.sema);
  sema::ty::object_kind_flag(p.sema, types::ObjectFlag::Reference);
  Sym invoke = sema::ty::declare_invoke_method(p.sema, sym, kind);
  sema::decl::RoutineHeading heading = parse_heading_tail(p, HeadingKind::MethodReference, heading_site(site), kind);
  sema::decl::declare_routine(p.sema, invoke, heading);
  release_params(p, heading.params);
  sema::scope::pop_scope(p.sema);
  set_node_kind(p, node, NodeKind::MethodReferenceType);
  return ty;
}

// Carries, besides the type, what parse_type can settle only after the form is read: whether an
// earlier "packed" was allowed, and whether the node still needs closing.
struct FormResult {
  Ty ty;
  bool packable = false;     // array, record, class, object, set or file
  bool node_closed = false;  // a type name took the node over
};

// Expects an open node and any "packed" already consumed. Each path either sets the node's kind or
// gives the node to parse_type_name, which closes it.
FormResult parse_form(Parser& p, KibitzTypeSite site, Checkpoint& node) {
  Sym sym = site.declared();
  bool type_decl = site.tag == KibitzTypeSite::Tag::TypeDecl;
  if (at(p, TokenKind::String)) {
    bump(p);
    // "string" alone is the built-in type, while "string[80]" makes a new short string type from
    // the length.
    if (!at(p, TokenKind::OpenBracket)) {
      set_node_kind(p, node, NodeKind::NameReference);
      Ty ty = sema::builtins_of::string(p.sema);
      sema::decl::set_ty(p.sema, sym, ty);
      return {ty};
    }
    Checkpoint length = open_node(p, NodeKind::StringLength);
    expect_token(p, TokenKind::OpenBracket);
    ConstOperand n = read_const(p);
    expect_token(p, TokenKind::CloseBracket);
    close_node(p, length);
    set_node_kind(p, node, NodeKind::ShortStringType);
    return {sema::ty::make_shortstring_ty(p.sema, sym, n.value)};
  }
  if (is_ident_like(p.current.kind)) {
    // "reference" may also be an ordinary name, so it needs both a type declaration and a
    // following "to". This test and the subrange test must come before the type name, which would
    // take the first word of either form.
    if (type_decl && at_directive(p, DirectiveKind::Reference) && peek_token(p).kind == TokenKind::To) {
      return {parse_method_reference(p, site, node)};
    }
    if (name_starts_subrange(p)) return {parse_subrange_type(p, sym, node)};
    // parse_type_name closes the node it is given. The last field of the result keeps parse_type
    // from closing it again.
    Ty ty = parse_type_name(p, TypeRefKind::unspecified(), &node);
    sema::decl::set_ty(p.sema, sym, ty);
    return {ty, false, true};
  }
  switch (p.current.kind) {
    // An opening parenthesis is taken for an enumeration, so a subrange such as "(1 + 2)..5" is
    // not read from here.
    case TokenKind::OpenParen: return {parse_enum_type(p, sym, node)};
    case TokenKind::Caret: return {parse_pointer_type(p, sym, node)};
    // A sign or a literal cannot name a type, so it can only begin a low bound, as in "-1..1" or
    // "'a'..'z'".
    case TokenKind::Plus:
    case TokenKind::Minus:
    case TokenKind::IntegerLiteral:
    case TokenKind::StringLiteral: return {parse_subrange_type(p, sym, node)};
    case TokenKind::Array: return {parse_array_type(p, sym, node), true};
    case TokenKind::Set: return {parse_set_type(p, sym, node), true};
    case TokenKind::File: return {parse_file_type(p, sym, node), true};
    // Structured types are read before the dispatch; these stand where no
    // type is declared.
    case TokenKind::Class:
    case TokenKind::Object:
    case TokenKind::Interface:
    case TokenKind::DispInterface: {
      // Class and object count as packable, so a "packed" before them adds no PackedNotAllowed
      // message to the error type.
      bool packable = at(p, TokenKind::Class) || at(p, TokenKind::Object);
      set_node_kind(p, node, NodeKind::InvalidType);
      return {sema::ty::make_error_ty(p.sema, sym), packable};
    }
    case TokenKind::Procedure:
    case TokenKind::Function: return {parse_procedural_type(p, site, node)};
    case TokenKind::Type:
      // A distinct type needs a symbol to belong to. Without one, "type" is reported like any
      // other token that begins no type.
      if (sym) return {parse_distinct_type(p, sym, node)};
      [[fallthrough]];
    default:
      report_expected(p, sema::ExpectedItem::Type);
      set_node_kind(p, node, NodeKind::InvalidType);
      return {sema::ty::make_error_ty(p.sema, sym)};
  }
}

// Where a name that no subrange continues, or "string" without a length,
// begins the type: parse_type reads it as parse_type_reference does (no other
// form, no stop can start at such a word), so a site of any type form takes
// that route. Nesting that parse_type would refuse is left to it.
bool takes_reference_route(Parser& p) {
  if (p.nesting >= sema::kMaxNesting) return false;
  if (at(p, TokenKind::String)) return peek_token(p).kind != TokenKind::OpenBracket;
  return is_ident_like(p.current.kind) && !name_starts_subrange(p);
}

}  // namespace

// Spreads the word over payload bytes 1 to 4, lowest byte first: a word of 0x0102 gives 2, 1, 0,
// 0.
sema::CompletionContext KibitzTypeSite::completion() const {
  sema::CompletionContext c;
  c.tag = static_cast<std::uint8_t>(tag);
  c.payload[0] = context;
  for (std::size_t i = 0; i < 4; ++i) c.payload[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
  return c;
}

types::Ty parse_type(Parser& p, KibitzTypeSite site) {
  completion_stop_at(p, site.completion());
  if (auto ty = parse_structured_type(p, site.declared(), site.tag == KibitzTypeSite::Tag::TypeDecl)) return *ty;
  // At the limit nothing has been opened yet, so this return owes neither close_node nor
  // leave_nesting.
  if (!enter_nesting(p)) return sema::ty::make_error_ty(p.sema, site.declared());
  Checkpoint node = open_node(p, NodeKind::None);
  std::optional<source::SourcePos> packed;
  if (at(p, TokenKind::Packed)) {
    // Whether "packed" is allowed is known only after the form is read, so its position is kept
    // for the message.
    packed = p.current.start;
    bump(p);
  }
  FormResult form = parse_form(p, site, node);
  if (!form.node_closed) close_node(p, node);
  leave_nesting(p);
  if (packed && !form.packable) {
    // "packed" has six letters: at position 10 the marked range runs from 10 to 16.
    sema::report(p.sema, *packed, source::SourcePos{packed->value + 6},
                 sema::DiagnosticMessage{.tag = sema::MessageTag::PackedNotAllowed});
  }
  return form.ty;
}

types::Ty parse_type_annotation(Parser& p, KibitzTypeSite site) {
  Checkpoint node = open_node(p, NodeKind::TypeAnnotation);
  expect_token(p, TokenKind::Colon);
  Ty ty = parse_annotated_type(p, site);
  close_node(p, node);
  return ty;
}

types::Ty parse_annotated_type(Parser& p, KibitzTypeSite site) {
  // The context is built only where a stop can happen.
  if (at(p, TokenKind::Kibitz)) completion_stop_at(p, site.completion());
  Ty ty;
  // Only three tags are handled. The others belong to callers of parse_type and panic here.
  switch (site.tag) {
    case KibitzTypeSite::Tag::Type:
      if (!takes_reference_route(p)) {
        ty = parse_type(p, site);
        break;
      }
      // parse_type's nesting, in force while type arguments are read.
      ++p.nesting;
      // takes_reference_route has checked that nesting is below the limit, so the plain increment
      // cannot pass it. The decrement after the read keeps the count balanced.
      ty = parse_type_reference(p, TypeRefKind::unspecified());
      --p.nesting;
      break;
    case KibitzTypeSite::Tag::ParamType:
      // A parameter's array takes no bounds: "of" must follow at once. Its element is "const" or a
      // named type, never another inline form.
      if (at(p, TokenKind::Array)) {
        Checkpoint array = open_node(p, NodeKind::None);
        expect_token(p, TokenKind::Array);
        expect_token(p, TokenKind::Of);
        if (at(p, TokenKind::Const)) {
          bump(p);
          set_node_kind(p, array, NodeKind::ArrayOfConstType);
          ty = sema::ty::make_array_of_const_ty(p.sema);
        } else {
          Ty element = parse_type_reference(p, TypeRefKind::unspecified());
          set_node_kind(p, array, NodeKind::OpenArrayType);
          ty = sema::ty::make_open_array_ty(p.sema, element);
        }
        close_node(p, array);
      } else {
        ty = parse_type_reference(p, TypeRefKind::unspecified());
      }
      break;
    case KibitzTypeSite::Tag::TypeRef: ty = parse_type_reference(p, TypeRefKind::unspecified()); break;
    default:
      utils::panic("internal error: entered unreachable code: site " + std::to_string(static_cast<int>(site.tag)) +
                   " is unreachable on this path");
  }
  return ty;
}

}  // namespace parser
