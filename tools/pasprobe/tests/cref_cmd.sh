#!/usr/bin/env bash
# Output and exit statuses of: cref.
# Usage: cref_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

none='type_param_list: None'
expect "unit qualifier" 0 "Cref { unit_qualifier: \"System.SysUtils\", path: [SimpleName { ident: \"Exception\", $none }, SimpleName { ident: \"Create\", $none }] }" -- cref 'System.SysUtils|Exception.Create'
expect "brace type parameters" 0 "Cref { path: [SimpleName { ident: \"TList\", type_param_list: Some(TypeParamList { style: Brace, type_params: [\"T\"] }) }, SimpleName { ident: \"Add\", $none }] }" -- cref 'TList{T}.Add'
expect "variant open array" 0 "Cref { path: [SimpleName { ident: \"Format\", $none }], signature: Signature { param_types: [Type(Simple(SimpleName { ident: \"string\", $none })), VariantOpenArray], result_type: None } }" -- cref 'Format(string, array of const)'
expect "result type" 0 "Cref { path: [SimpleName { ident: \"op_Implicit\", $none }], signature: Signature { param_types: [Type(Simple(SimpleName { ident: \"TFoo\", $none }))], result_type: Some(Simple(SimpleName { ident: \"Integer\", $none })) } }" -- cref 'op_Implicit(TFoo)~Integer'
expect "number sign" 1 "Invalid token: 35" -- cref 'Foo#'
expect "ampersand before a digit" 1 "Invalid identifier: 38" -- cref '&1'
expect "two bars" 1 "Expected Eof, got Bar" -- cref 'A|B|C'
expect "nested generic" 1 "Expected RAngle, got LAngle" -- cref 'TDictionary<TKey, TList<T>>'
expect "empty text" 1 "Expected identifier, got Eof" -- cref ''
expect "two names" 1 'Expected Eof, got Ident("Bar")' -- cref 'Foo Bar'
expect "no text" 2 "" -- cref

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all probe checks passed"
