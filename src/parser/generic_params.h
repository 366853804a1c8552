// Generic parameter lists: «<K, V: class; T: IFoo<K>, constructor>» read into
// groups of names that share one constraint list; named constraints are
// resolved while read, keyword constraints recorded by position.
#pragma once

#include <vector>

#include "parser/parser.h"
#include "sema/type_build.h"
#include "types/ty.h"

namespace parser {

using TypeParamGroup = sema::decl::TypeParamGroupDecl;

// Empty (and no node) when `current` is not "<".
std::vector<TypeParamGroup> parse_type_param_list(Parser& p);
// The number of parameters in all groups, at most 255.
std::uint8_t type_param_count(const std::vector<TypeParamGroup>& groups);

}  // namespace parser
