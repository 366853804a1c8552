#!/usr/bin/env bash
# Output and exit statuses of: kibitz.
# Usage: kibitz_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

printf 'unit B;\ninterface\nuses Sys;\ntype TBar = Integer;\nprocedure Foo;\nfunction Make: TBar;\nimplementation\n{$ifdef X}{$endif}\nprocedure Foo;\nbegin\nend;\nfunction Make: TBar;\nbegin\nend;\nend.\n' >"$tmp/B.pas"
# The byte offset just past the n-th match of a word in a file.
offset_in() { grep -boF "$2" "$1" | sed -n "${3:-1}p" | cut -d: -f1 | awk -v n=${#2} '{print $1 + n}'; }
after() { offset_in "$tmp/B.pas" "$@"; }
# The probe's answer: mode, target, declared, type, container, context.
designated() { printf 'mode: %s\ntarget: %s\ndeclared: %s\ntype: %s\ncontainer: %s\ncontext: %s' "$@"; }
answer() { designated "$1" "$2" "$3" - - "$4"; }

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

# Expressions: classes with an ancestor, a helper and a nested type, and
# constants whose values name them.
printf 'unit C;\ninterface\ntype\n  TBase = class\n    const Limit = 4;\n    class function Twice(N, M: Integer): Integer;\n  end;\n  TFoo = class(TBase)\n    type TInner = class\n      const Deep = 2;\n    end;\n    const Max = 10;\n    procedure Run;\n  end;\n  TFooHelper = class helper for TFoo\n    const Extra = 1;\n  end;\nconst\n  Local1 = 3;\n  C1 = TFoo.Max + Local1;\n  C2 = TFoo.TInner.Deep;\n  C3 = TBase.Twice(1, 2);\nimplementation\nclass function TBase.Twice(N, M: Integer): Integer; begin end;\nprocedure TFoo.Run; begin end;\nend.\n' >"$tmp/C.pas"
at_c() { offset_in "$tmp/C.pas" "$1"; }

# After "TFoo." the helper, then the helped type's own members, then TFoo's and its ancestor's,
# none that needs an instance (not the method Run).
expect "members after a dot" 0 "$(designated Completion - - - TFoo 'Member(0)')
labels: Extra TInner Max TInner Max Limit Twice" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c 'C1 = TFoo.')" --mode completion
# The second argument of a call sees the unit's names declared so far (not C3), then the used units'.
out=$("$probe" kibitz "$tmp/C.pas" --offset "$(at_c 'Twice(1, ')" --mode completion 2>&1)
want="$(designated Completion - - - - 'Argument(1)')
labels: TBase TFoo TFooHelper Local1 C1 C2 System C "
if [ "${out:0:${#want}}" != "$want" ] || [[ "$out" != *" Integer "* ]]; then
  echo "FAIL second argument: '$out'"
  failures=$((failures + 1))
fi
expect "a name in a designator chain" 0 "$(designated Definition 'const Deep = 2' 10:13 Integer TInner 'Expr(1)')" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c 'TInner.Deep')" --mode definition
expect "a member reached through its class" 0 "$(designated Definition 'const Max = 10' 12:11 Integer TFoo 'Expr(1)')" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c 'TFoo.Max')" --mode definition
# Hover goes on to the end; a unit's own name is reached through the unit.
expect "hover on a constant" 0 "$(designated Hover 'const Local1 = 3' 19:3 Integer C None)" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c '+ Local1')" --mode hover
expect "type definition of a called function" 0 \
  "$(designated TypeDefinition 'type Integer = -2147483648..2147483647' - Integer TBase 'Expr(1)')" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c 'TBase.Twice')" --mode typedefinition
# A method's name in its class body: the run stops once its implementation (line 25) is declared.
expect "definition of a method in its class" 0 "$(designated Definition 'procedure Run' 25:16 - - None)" -- \
  kibitz "$tmp/C.pas" --offset "$(at_c 'procedure Run')" --mode definition
expect "no offset" 2 "" -- kibitz "$tmp/B.pas" --mode hover
expect "bad mode" 2 "" -- kibitz "$tmp/B.pas" --offset 3 --mode sideways
expect "unreadable file" 1 "" -- kibitz "$tmp/missing.pas" --offset 3 --mode hover

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kibitz_cmd: all passed"
