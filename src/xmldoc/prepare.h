// Documentation comment preparation: one streaming pass over a symbol's
// documentation text that resolves the cross-references of see, seealso and
// exception tags (rewriting each to carry the target's documentation id),
// makes relative image paths absolute and collects the link table the
// Markdown rendering reads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sema/cref.h"
#include "types/db.h"
#include "types/ids.h"
#include "utils/result.h"
#include "xmldoc/cref.h"
#include "xmldoc/doc_links.h"

namespace xmldoc {

struct PreparedDoc {
  std::string text;
  CrefLinks links;
};

// A start or empty-element tag as the pass rewrites it; attribute values
// are kept as written (entities not decoded).
struct DocTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool empty = false;
};

// Why a cross-reference tag did not resolve.
struct SyntaxError {
  std::string message;
};
struct CrefSyntaxError {
  std::string cref;
  std::string message;
};
struct CrefUnresolved {
  std::string cref;
};
using DocCrefError = std::variant<SyntaxError, CrefSyntaxError, CrefUnresolved>;

// The declaration of a resolved target as a location link, in the caller's
// position encoding; none when it has no place in a file.
using CrefLocator = std::function<std::optional<DocLocationLink>(types::Sym)>;

struct DocContext {
  types::Db& db;
  types::Sym documented;
  CrefLocator locate;
};

PreparedDoc prepare_doc_xml(const DocContext& ctx, std::string_view text, std::string_view base_folder);
utils::Result<ResolvedCref, DocCrefError> resolve_doc_cref(const DocContext& ctx, DocTag& tag);
DocTag rebuild_img_tag(const DocTag& tag, std::string_view base_folder);

// The grammar's record in the form the analysis resolves.
sema::cref::ParsedCref to_parsed_cref(const cref::Cref& cref);

}  // namespace xmldoc
