// Formal parameter lists: the "(...)" of routine headings, procedural types
// and anonymous methods, and the "[...]" index parameters of a property. The
// entries are handed to the analyser by whoever declares the routine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "parser/parser.h"
#include "sema/decl.h"

namespace parser {

// "(" groups separated by ";" ")" into `params`, made from the spare list
// storage; "()" gives an empty list.
void parse_formal_parameters(Parser& p, std::optional<std::vector<sema::decl::ParamEntry>>& params);
// An empty list in `params`, made from the storage a declared list handed back.
inline std::vector<sema::decl::ParamEntry>& take_spare_params(
    Parser& p, std::optional<std::vector<sema::decl::ParamEntry>>& params) {
  std::vector<sema::decl::ParamEntry>& list = params.emplace(std::move(p.spare_params));
  list.clear();
  return list;
}
// Keeps a declared list's storage for the next list.
inline void release_params(Parser& p, std::optional<std::vector<sema::decl::ParamEntry>>& params) {
  if (params && params->capacity() > p.spare_params.capacity()) p.spare_params.swap(*params);
}
// One group ("const A, B: Integer = 0"), appended to `list`; `terminator` is
// ")" for formal parameters and "]" for property index parameters.
void parse_parameter_group(Parser& p, std::vector<sema::decl::ParamEntry>& list, TokenKind terminator);

// Without a tree, the type a lone identifier names when `end` or
// `other_end` follows it, read past the general type reader as a
// parameter's is; none, with nothing read, otherwise.
std::optional<types::Ty> read_lone_type_name(Parser& p, TokenKind end, TokenKind other_end);
// The same for the type of a field, a variable or a typed constant (read by
// parse_type) before one of the three ends; none also where parse_type
// refuses the nesting.
std::optional<types::Ty> read_lone_declared_type(Parser& p, TokenKind end, TokenKind other_end, TokenKind third_end);

// A type-argument list "<A, B<C>>" passed over; the number of arguments.
std::uint8_t skip_type_args(Parser& p);

}  // namespace parser
