/*
 * Reads a structured type from its keyword to its last word, building the syntax node and the
 * semantic type in one pass. parse_structured_type picks a reader by keyword. A reader with a body
 * calls begin_body, which starts the object and pushes its scope, then reads ancestors and
 * members, and finishes with end_body, which pops that scope. The calls that set ancestors, flags
 * and the helped type name no object: they work on the state in p.sema, so they belong between
 * those two calls. Members are read section by section, under the visibility last stored in
 * p.sema.
 */
#include "parser/structs.h"

#include <vector>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/members.h"
#include "parser/names.h"
#include "parser/routines.h"
#include "parser/skip.h"
#include "parser/statements.h"
#include "parser/type_exprs.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/members.h"
#include "sema/scope.h"
#include "sema/type_build.h"
#include "utils/panic.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using syntax::NodeKind;
using types::ObjectKind;
using types::Sym;
using types::Ty;

sema::CompletionContext member_decl_context(ObjectKind kind) {
  return sema::CompletionContext::of(sema::CompletionTag::Decl, static_cast<std::uint8_t>(kind));
}

// Whether the code-insight token of a completion run stands on the line of `pos`.
bool completion_on_line_of(Parser& p, source::SourcePos pos) {
  // Outside a completion run the answer is false before any position is looked up.
  if (!at(p, TokenKind::Kibitz) || !p.cursor.completion()) return false;
  sema::TokenPosition a = sema::token_position(p.sema, pos);
  sema::TokenPosition b = sema::token_position(p.sema, p.current.start);
  return a.file == b.file && a.line == b.line;
}

// `ty` is set before the scope is pushed, because the scope is made from it, and before any member
// is read. Each call needs one end_body. Forward declarations call begin_object_type directly
// instead; they push no scope and so must not call end_body.
void begin_body(Parser& p, Sym sym, ObjectKind kind, Ty& ty) {
  ty = sema::ty::begin_object_type(p.sema, sym, kind);
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::object(ty));
}

bool at_visibility(const Parser& p) { return lexer::is_visibility_directive(p.current.kind, p.current.payload); }

// Expects `current` to be a visibility word; one that the switch does not list, such as "public",
// gives Public. "strict" starts as StrictPrivate and becomes StrictProtected when "protected"
// follows. If neither word follows, an error is reported, the next token stays unread and
// StrictPrivate holds.
void read_visibility(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Visibility);
  types::Visibility vis = types::Visibility::Public;
  switch (static_cast<DirectiveKind>(p.current.payload)) {
    case DirectiveKind::Automated: vis = types::Visibility::Automated; break;
    case DirectiveKind::Private: vis = types::Visibility::Private; break;
    case DirectiveKind::Protected: vis = types::Visibility::Protected; break;
    case DirectiveKind::Published: vis = types::Visibility::Published; break;
    case DirectiveKind::Strict: vis = types::Visibility::StrictPrivate; break;
    default: break;
  }
  // Noted before the bump, which replaces `current`.
  bool strict = at_directive(p, DirectiveKind::Strict);
  bump(p);
  if (strict) {
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
      stop_with_token_class(p, sema::TokenClass::PrivateOrProtected);
    }
    if (at_directive(p, DirectiveKind::Private)) {
      bump(p);
    } else if (at_directive(p, DirectiveKind::Protected)) {
      vis = types::Visibility::StrictProtected;
      bump(p);
    } else {
      report_at_current(p, sema::DiagnosticMessage::with_text(sema::MessageTag::PrivateOrProtectedExpected, {}));
    }
  }
  close_node(p, node);
  // Stays in force for the members that follow; a section without a header of its own does not
  // reset it.
  p.sema.visibility = vis;
}

// "operator" is a directive, not a keyword, so it could also name a field. That needs no check
// here, since no plain field can follow "class"; parse_member_section, which has no such marker,
// peeks for ":" and "," first.
bool at_method_word(const Parser& p) {
  return at(p, TokenKind::Procedure) || at(p, TokenKind::Function) || at(p, TokenKind::Constructor) ||
         at(p, TokenKind::Destructor) || at_directive(p, DirectiveKind::Operator);
}

// `class_pos` is where the "class" marker stands, or zero for a method without one. The node is
// opened with no kind and handed on to parse_method_declaration; it is not closed here.
[[gnu::always_inline]] inline void parse_method(Parser& p, ObjectKind kind, source::SourcePos class_pos) {
  Checkpoint node = open_node(p, NodeKind::None);
  parse_method_declaration(p, static_cast<sema::KibitzSite>(kind), node, class_pos);
}

// The members after a "class" marker.
void parse_class_member(Parser& p, ObjectKind kind) {
  source::SourcePos class_pos = p.current.start;
  bump(p);
  if (at_method_word(p)) {
    parse_method(p, kind, class_pos);
  } else if (at(p, TokenKind::Property)) {
    parse_property_declaration(p, class_pos);
  } else if (at(p, TokenKind::Var) || at(p, TokenKind::ThreadVar)) {
    // This `kind` is that of the field section and hides the object's kind within the branch.
    FieldSectionKind kind = at(p, TokenKind::Var) ? FieldSectionKind::ClassVar : FieldSectionKind::ClassThreadVar;
    Checkpoint section = open_node(p, NodeKind::FieldSection);
    // The declaration began at "class", which is already consumed, so its documentation is kept
    // from there and not from "var".
    keep_doc_from(p, class_pos);
    bump_keeping_doc(p);
    parse_field_list(p, kind);
    close_node(p, section);
  } else {
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_with_token_class(p, sema::TokenClass::ClassMember);
    // Nothing after "class" is consumed. The caller still counts a member, which cannot loop
    // forever because the marker itself was taken.
    report_at_current(p, sema::DiagnosticMessage::with_text(sema::MessageTag::MemberExpected, {}));
  }
}

// One visibility section; true when it read a header or a member.
bool parse_member_section(Parser& p, ObjectKind kind) {
  // Reads an optional visibility header and then members until a token starts none. A second
  // header is such a token: it ends this section and is left for the next call. Attributes with no
  // member after them do not count as something read.
  Checkpoint section = open_node(p, NodeKind::MemberSection);
  bool read = false;
  if (at_visibility(p)) {
    read_visibility(p);
    read = true;
  }
  auto site = static_cast<sema::KibitzSite>(kind);
  while (true) {
    check_cancelled(p);
    // Attributes and the member after them share one node.
    std::optional<Checkpoint> item;
    if (at(p, TokenKind::OpenBracket)) {
      item.emplace(open_node(p, NodeKind::None));
      read_attributes(p);
    }
    // Remembered so that, after the member, attributes it left pending can be told from those that
    // stood before it.
    const source::SourcePos attributes = p.pending_attr_start;
    bool member = true;
    switch (p.current.kind) {
      case TokenKind::Kibitz:
        if (p.cursor.completion()) stop_with_context(p, member_decl_context(kind));
        member = false;
        break;
      case TokenKind::Class: parse_class_member(p, kind); break;
      case TokenKind::Const: parse_const_section(p, site); break;
      case TokenKind::Type: parse_type_section(p, site); break;
      case TokenKind::Procedure:
      case TokenKind::Function:
      case TokenKind::Constructor:
      case TokenKind::Destructor: parse_method(p, kind, {}); break;
      case TokenKind::Property: parse_property_declaration(p, {}); break;
      case TokenKind::Var: {
        Checkpoint fields = open_node(p, NodeKind::FieldSection);
        bump_keeping_doc(p);
        parse_field_list(p, FieldSectionKind::Var);
        close_node(p, fields);
        break;
      }
      default:
        // Asked before the field test, so that a line which ends an unfinished type is not read as
        // a field name.
        if (ends_unfinished_structure(p)) {
          // "operator: Byte" and "operator, B: Byte" declare fields, so a ":" or "," after the
          // word rules out a method and leaves the case to the field test below.
          member = false;
        } else if (at_directive(p, DirectiveKind::Operator) && peek_token(p).kind != TokenKind::Colon &&
            peek_token(p).kind != TokenKind::Comma) {
          parse_method(p, kind, {});
        } else if (is_ident_like(p.current.kind) && !at_visibility(p)) {
          Checkpoint fields = open_node(p, NodeKind::FieldSection);
          parse_field_list(p, FieldSectionKind::Plain);
          close_node(p, fields);
        } else {
          member = false;
        }
        break;
    }
    if (item) {
      // The wrapper was opened before it was known whether a member would follow. With one it
      // keeps no kind of its own; without one it is marked as a prefix that belongs to nothing.
      if (!member) set_node_kind(p, *item, NodeKind::DanglingPrefix);
      close_node(p, *item);
    }
    // Those a field list read after its last field are the next member's.
    if (!member || p.pending_attr_start == attributes) drop_pending_attributes(p);
    // Leaves the loop only after the wrapper is closed and the attributes are dropped, so that
    // nodes stay balanced.
    if (!member) break;
    read = true;
  }
  close_node(p, section);
  return read;
}

// The member sections of a body; returns how many read something.
std::uint32_t parse_body(Parser& p, ObjectKind kind) {
  // For "private A: Byte; public B: Byte; end" the first call stops at "public", the second at
  // "end", and the third reads nothing, so the result is 2. A counted section consumed at least
  // one token, which is what makes the loop end.
  std::uint32_t sections = 0;
  for (bool first = true;; first = false) {
    if (!first) check_cancelled(p);
    if (!parse_member_section(p, kind)) return sections;
    ++sections;
  }
}

// The kind expected of the first name in a heritage list; the names after it are asked for as
// interfaces whatever the object is. A dispinterface looks for an ordinary interface.
BaseTypeKind base_kind(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Object: return BaseTypeKind::Object;
    case ObjectKind::Interface:
    case ObjectKind::DispInterface: return BaseTypeKind::Interface;
    case ObjectKind::ClassHelper: return BaseTypeKind::ClassHelper;
    default: return BaseTypeKind::Class;
  }
}

// A named type where one must stand: the error type when no name is there.
Ty named_type(Parser& p, TypeRefKind kind) {
  // Callers pass the result straight on to sema, so a missing name is turned into the error type
  // here instead of being tested for at each place.
  Ty ty = parse_type_reference(p, kind);
  return ty ? ty : sema::ty::make_error_ty(p.sema, {});
}

// A word that starts a member or ends a body, which no ancestor list holds.
bool starts_member_line(const Parser& p) {
  switch (p.current.kind) {
    case TokenKind::Class:
    case TokenKind::Const:
    case TokenKind::Constructor:
    case TokenKind::Destructor:
    case TokenKind::End:
    case TokenKind::Function:
    case TokenKind::Procedure:
    case TokenKind::Property:
    case TokenKind::Type:
    case TokenKind::Var:
    case TokenKind::OpenBracket: return true;
    default: return at_visibility(p);
  }
}

// "(TBase, IFoo, IBar)" makes TBase the ancestor and {IFoo, IBar} the interfaces. Without "(" the
// implicit ancestor is set and nothing is consumed. The first name takes the ancestor's place even
// in an interface type.
void parse_heritage_list(Parser& p, ObjectKind kind) {
  if (!at(p, TokenKind::OpenParen)) {
    sema::ty::set_implicit_ancestor(p.sema);
    return;
  }
  Checkpoint node = open_node(p, NodeKind::AncestorList);
  bump(p);
  std::vector<Ty> interfaces;
  bool first = true;
  while (true) {
    check_cancelled(p);
    // Tested only after the first name: "()" still goes to named_type, which supplies an error
    // type as the ancestor, while in "(TBase,)" the list ends here.
    if (at(p, TokenKind::CloseParen) && !first) break;
    // A list left open before the next declaration or member ends at its line.
    if (begins_line(p) && (starts_member_line(p) || ends_unfinished_structure(p))) break;
    source::SourcePos start = p.current.start;
    // Taken before named_type moves `current` past the name.
    source::SourcePos end{start.value + p.current.length};
    Ty ancestor = named_type(p, TypeRefKind::base_type(first ? base_kind(kind) : BaseTypeKind::Interface));
    if (first) sema::ty::set_object_ancestor(p.sema, ancestor, start, end);
    else interfaces.push_back(ancestor);
    first = false;
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  sema::ty::set_object_interfaces(p.sema, std::move(interfaces));
  expect_token(p, TokenKind::CloseParen);
  close_node(p, node);
}

void parse_interface_guid(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::InterfaceGuid);
  // Set before the bracket is looked for. A dispinterface comes here without the at_guid test, so
  // it carries the flag even when no "[" follows.
  sema::ty::object_kind_flag(p.sema, types::ObjectFlag::Guid);
  if (expect_token(p, TokenKind::OpenBracket)) {
    parse_expression(p, 0);
    expect_token(p, TokenKind::CloseBracket);
  }
  close_node(p, node);
}

// Whether the "[" at `current` opens a GUID clause rather than the first
// member's attributes: it does unless the word after it names a type.
bool at_guid(Parser& p) {
  // "[" before a literal opens a GUID clause, as does "[Foo]" when Foo is a constant; when Foo is
  // a type, the bracket is left for parse_member_section to read as attributes.
  if (!at(p, TokenKind::OpenBracket)) return false;
  const ParserToken& next = peek_token(p);
  if (!is_ident_like(next.kind)) return true;
  std::string_view text = token_text(p, next);
  // The lookup needs the bare name, without the escape mark that the token's text includes.
  if (next.kind == TokenKind::EscapedIdent) text = unescaped_name(text);
  return !sema::lookup::lookup_type_sym(p.sema, {}, text, 0, true);
}

// Declared ahead because the two call each other: a variant's field list may end in a variant part
// of its own.
void parse_variant_part(Parser& p);

// "0, 1: (A: Byte; B: Word)"; false when it consumed no token.
bool parse_variant(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Variant);
  source::SourcePos start = p.current.start;
  while (true) {
    check_cancelled(p);
    parse_constant_expression(p);
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  expect_token(p, TokenKind::Colon);
  if (expect_token(p, TokenKind::OpenParen)) {
    while (true) {
      check_cancelled(p);
      // Read before the test for a field name, since attributes may precede one. If no field
      // follows, they are dropped after the loop so that they do not pass to a later declaration.
      read_attributes(p);
      if (!is_ident_like(p.current.kind) || at_visibility(p)) break;
      parse_field_declaration(p, FieldSectionKind::Plain);
    }
    drop_pending_attributes(p);
    // A nested "case" comes after the plain fields; none can follow it, because the next token
    // expected is ")".
    if (at(p, TokenKind::Case)) parse_variant_part(p);
    expect_token(p, TokenKind::CloseParen);
  }
  // Optional, so that the last variant may stand directly before "end" or ")".
  if (at(p, TokenKind::Semicolon)) bump(p);
  close_node(p, node);
  // An unmoved token start means that nothing was consumed, whatever errors were reported;
  // parse_variant_part relies on this to stop.
  return p.current.start != start;
}

void parse_variant_part(Parser& p) {
  // When the nesting is refused, no node is opened and leave_nesting is not owed. The text is
  // skipped towards a ")", which is what an enclosing parse_variant expects next.
  if (!enter_nesting(p)) {
    skip_until(p, [](const Parser& q) { return at(q, TokenKind::CloseParen); }, false);
    return;
  }
  Checkpoint node = open_node(p, NodeKind::VariantPart);
  if (at(p, TokenKind::Case)) bump_keeping_doc(p);
  else expect_token(p, TokenKind::Case);
  read_attributes(p);
  Sym tag;
  // "case Kind: Byte of" declares a tag field, while "case Byte of" names just the type. The two
  // differ in the token after the first name, so it is peeked at before anything is consumed.
  if (is_ident_like(p.current.kind) && peek_past_cursor(p) == TokenKind::Colon) {
    sema::decl::DeclInfo info = take_decl_info(p);
    Ident name = parse_ident(p, IdentMode::Plain);
    if (name.kibitz) widen_past_cursor(p);
    expect_token(p, TokenKind::Colon);
    if (name.ok()) {
      tag = sema::decl::declare(p.sema, info, decl_name(name), sema::decl::DeclKind::Field);
      source::SourcePos name_end{name.start.value + name.length};
      sema::decl::record_location(p.sema, tag, name.start, name_end, name.start, name.length);
    }
    attach_attributes(p, {&tag, 1});
  }
  drop_pending_attributes(p);
  Ty tag_ty = parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::OrdinalType));
  // The tag was declared before its type could be read, so the type is added now. In "case Byte
  // of" `tag` is still empty at this point.
  sema::decl::set_ty(p.sema, tag, tag_ty);
  expect_token(p, TokenKind::Of);
  // A variant that takes no token ends the list, so stray text cannot hold it.
  bool progressed = parse_variant(p);
  // ")" ends a part nested in a variant and "end" one that stands directly in a record. The first
  // variant is read before this test, so a part without variants is still parsed as one and its
  // errors are reported.
  while (progressed && !at(p, TokenKind::CloseParen) && !at(p, TokenKind::End) && !at(p, TokenKind::EndOfFile)) {
    check_cancelled(p);
    progressed = parse_variant(p);
  }
  close_node(p, node);
  leave_nesting(p);
}

void end_body(Parser& p) {
  // Resolved while the object's scope is still the innermost one; after the pop, names in the
  // clause would be looked up without it.
  if (p.clause_at_cursor) resolve_clause_at_cursor(p);
  sema::scope::pop_scope(p.sema);
}

// Tells four forms apart by the token after "class": a forward declaration, "class of", "class
// helper" and a class body. `packed` is zero unless "packed" came before. The node's kind is set
// at the end, when the form is known.
Ty parse_class_type(Parser& p, Sym sym, source::SourcePos packed) {
  if (!at(p, TokenKind::Class)) utils::panic("Expect `class` keyword");
  Checkpoint node = open_node(p, NodeKind::None);
  NodeKind node_kind = NodeKind::ClassType;
  source::SourcePos class_pos = p.current.start;
  bump(p);
  // On the line of "class" the cursor asks for a word that continues it; on a later line it stands
  // among the members and is left to parse_member_section.
  if (completion_on_line_of(p, class_pos)) stop_with_token_class(p, sema::TokenClass::ClassFamily);
  Ty ty;
  if (at(p, TokenKind::Semicolon)) {
    // The type section records "class;" itself; "packed class;" only here.
    if (packed.value && sym) sema::decl::add_forward_object(p.sema, sym, 1);
    ty = sema::ty::begin_object_type(p.sema, sym, ObjectKind::Class);
  } else if (at(p, TokenKind::Of)) {
    bump(p);
    node_kind = NodeKind::ClassOfType;
    ty = sema::ty::make_class_ref_type(p.sema, sym, named_type(p, TypeRefKind::class_ref(sym)));
  } else if (at_directive(p, DirectiveKind::Helper) && peek_token(p).kind != TokenKind::Colon) {
    node_kind = NodeKind::ClassHelperType;
    begin_body(p, sym, ObjectKind::ClassHelper, ty);
    bump(p);
    parse_heritage_list(p, ObjectKind::ClassHelper);
    if (expect_token(p, TokenKind::For)) {
      sema::ty::set_helped_type(p.sema, named_type(p, TypeRefKind::of(TypeRefKind::Tag::Class)));
    }
    parse_body(p, ObjectKind::ClassHelper);
    expect_token(p, TokenKind::End);
    end_body(p);
  } else {
    begin_body(p, sym, ObjectKind::Class, ty);
    std::optional<types::ObjectFlag> modifier;
    while (at_directive(p, DirectiveKind::Abstract) || at_directive(p, DirectiveKind::Sealed)) {
      // The last word decides: "sealed abstract" sets Abstract alone.
      modifier = at_directive(p, DirectiveKind::Abstract) ? types::ObjectFlag::Abstract : types::ObjectFlag::Sealed;
      bump(p);
    }
    if (modifier) sema::ty::object_kind_flag(p.sema, *modifier);
    parse_heritage_list(p, ObjectKind::Class);
    // "class(TBase);" has no body and needs no "end", so "end" is required only once a section has
    // been read.
    if (parse_body(p, ObjectKind::Class) > 0) expect_token(p, TokenKind::End);
    else if (at(p, TokenKind::End)) bump(p);
    end_body(p);
  }
  set_node_kind(p, node, node_kind);
  close_node(p, node);
  return ty;
}

Ty parse_object_type(Parser& p, Sym sym) {
  Checkpoint node = open_node(p, NodeKind::ObjectType);
  Ty ty;
  begin_body(p, sym, ObjectKind::Object, ty);
  expect_token(p, TokenKind::Object);
  parse_heritage_list(p, ObjectKind::Object);
  parse_body(p, ObjectKind::Object);
  expect_token(p, TokenKind::End);
  end_body(p);
  close_node(p, node);
  return ty;
}

Ty parse_record_type(Parser& p, Sym sym) {
  if (!at(p, TokenKind::Record)) utils::panic("Expect `record` keyword");
  Checkpoint node = open_node(p, NodeKind::None);
  NodeKind node_kind = NodeKind::RecordType;
  source::SourcePos record_pos = p.current.start;
  bump(p);
  if (completion_on_line_of(p, record_pos)) {
    stop_with_token(p, TokenKind::Directive, static_cast<std::uint8_t>(DirectiveKind::Helper));
  }
  Ty ty;
  // In a record "helper" counts as the helper word only before "for"; otherwise it falls to the
  // record body as a member name.
  if (at_directive(p, DirectiveKind::Helper) && peek_token(p).kind == TokenKind::For) {
    node_kind = NodeKind::RecordHelperType;
    begin_body(p, sym, ObjectKind::RecordHelper, ty);
    // Two bumps, for "helper" and for "for", both already seen by the test above. No ancestor list
    // is read for a record helper.
    bump(p);
    bump(p);
    sema::ty::set_helped_type(p.sema, named_type(p, TypeRefKind::of(TypeRefKind::Tag::Record)));
    parse_body(p, ObjectKind::RecordHelper);
    expect_token(p, TokenKind::End);
    end_body(p);
  } else {
    begin_body(p, sym, ObjectKind::Record, ty);
    parse_body(p, ObjectKind::Record);
    // "case" starts no member, so parse_body stops at it; fields after the variant part are not
    // read.
    if (at(p, TokenKind::Case)) parse_variant_part(p);
    expect_token(p, TokenKind::End);
    // The alignment follows "end" but is read before end_body, so its expression is still
    // evaluated within the record's scope.
    if (at_directive(p, DirectiveKind::Align)) {
      bump(p);
      parse_constant_expression(p);
    }
    end_body(p);
  }
  set_node_kind(p, node, node_kind);
  close_node(p, node);
  return ty;
}

Ty parse_interface_type(Parser& p, Sym sym, ObjectKind kind) {
  Checkpoint node = open_node(p, NodeKind::InterfaceType);
  bool dispinterface = kind == ObjectKind::DispInterface;
  expect_token(p, dispinterface ? TokenKind::DispInterface : TokenKind::Interface);
  Ty ty;
  if (at(p, TokenKind::Semicolon)) {
    ty = sema::ty::begin_object_type(p.sema, sym, kind);
  } else {
    begin_body(p, sym, kind, ty);
    parse_heritage_list(p, kind);
    // Comes before the body, whose first section would otherwise take the "[" for attributes.
    if (dispinterface || at_guid(p)) parse_interface_guid(p);
    parse_body(p, kind);
    expect_token(p, TokenKind::End);
    end_body(p);
  }
  close_node(p, node);
  return ty;
}

}  // namespace

std::optional<Ty> parse_structured_type(Parser& p, Sym sym, bool after_equal) {
  source::SourcePos packed;
  if (at(p, TokenKind::Packed)) {
    TokenKind next = peek_token(p).kind;
    bool structured = next == TokenKind::Record || (after_equal && (next == TokenKind::Class || next == TokenKind::Object));
    // "packed array" returns here with "packed" still unread, so the caller can parse it as
    // another type.
    if (!structured) return std::nullopt;
    packed = p.current.start;
    bump(p);
  }
  // Read after "packed" is consumed, so that it is the keyword of the structure itself.
  TokenKind k = p.current.kind;
  bool starts = k == TokenKind::Record ||
                (after_equal && (k == TokenKind::Class || k == TokenKind::Object || k == TokenKind::Interface ||
                                 k == TokenKind::DispInterface));
  if (!starts || !enter_nesting(p)) return std::nullopt;
  Ty ty;
  switch (k) {
    case TokenKind::Class: ty = parse_class_type(p, sym, packed); break;
    case TokenKind::Object: ty = parse_object_type(p, sym); break;
    case TokenKind::Record: ty = parse_record_type(p, sym); break;
    case TokenKind::Interface: ty = parse_interface_type(p, sym, ObjectKind::Interface); break;
    // The test of `starts` leaves "dispinterface" as the one keyword not listed above.
    default: ty = parse_interface_type(p, sym, ObjectKind::DispInterface); break;
  }
  leave_nesting(p);
  return ty;
}

}  // namespace parser
