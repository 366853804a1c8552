#!/usr/bin/env bash
# Output and exit statuses of: kibitz.
# Usage: kibitz_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

printf 'unit B;\ninterface\nuses Sys;\ntype TBar = Integer;\nprocedure Foo;\nfunction Make: TBar;\nimplementation\n{$ifdef X}{$endif}\nprocedure Foo;\nbegin\nend;\nfunction Make: TBar;\nbegin\nend;\nend.\n' >"$tmp/B.pas"
# The byte offset just past the n-th match of a word.
after() { grep -boF "$1" "$tmp/B.pas" | sed -n "${2}p" | cut -d: -f1 | awk -v n=${#1} '{print $1 + n}'; }
answer() { printf 'mode: %s\ntarget: %s\ndeclared: %s\ntype: -\ncontainer: -\ncontext: %s' "$@"; }

expect "directive" 0 "$(answer Completion - - CompilerDirective)" -- \
  kibitz "$tmp/B.pas" --offset "$(after '{$' 1)" --mode completion
expect "unit reference" 0 "$(answer Completion - - 'UnitRef(InterfaceUses)')" -- \
  kibitz "$tmp/B.pas" --offset "$(after Sys 1)" --mode Completion
expect "declaration site" 0 "$(answer Completion - - 'Decl(Implementation)')" -- \
  kibitz "$tmp/B.pas" --offset "$(after 'implementation' 1)" --mode completion
# Definition on a routine declared in the interface goes on to its implementation (line 9).
expect "definition of an interface routine" 0 "$(answer Definition 'procedure Foo' 9:11 None)" -- \
  kibitz "$tmp/B.pas" --offset "$(after Foo 1)" --mode definition
# Type definition on a function is its result type's symbol.
expect "type definition of a function" 0 \
  "$(answer TypeDefinition 'type Integer = -2147483648..2147483647' - None)" -- \
  kibitz "$tmp/B.pas" --offset "$(after Make 1)" --mode typedefinition
expect "no offset" 2 "" -- kibitz "$tmp/B.pas" --mode hover
expect "bad mode" 2 "" -- kibitz "$tmp/B.pas" --offset 3 --mode sideways
expect "unreadable file" 1 "" -- kibitz "$tmp/missing.pas" --offset 3 --mode hover

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kibitz_cmd: all passed"
