#!/usr/bin/env bash
# Output and exit statuses of: complete.
# Usage: complete_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

plain_dproj "$tmp/App.dproj"
printf "program App;\nuses UA in 'UA.pas', UB in 'UB.pas';\nbegin\nend.\n" >"$tmp/App.dpr"
printf 'unit UA;\ninterface\ntype\n  TFoo = class\n    Count: Integer;\n    procedure Bar;\n  end;\nimplementation\nprocedure TFoo.Bar; begin end;\nprocedure Run(F: TFoo);\nbegin\n  F.Bar;\nend;\nend.\n' >"$tmp/UA.pas"
printf 'unit UB;\ninterface\nuses \nimplementation\nend.\n' >"$tmp/UB.pas"

# After "F.": the class's members, kinds by their symbol kind, no sort text;
# in the middle of the word the cursor moves to its start.
members="Count field -
Bar method -"
expect "members after a dot" 0 "$members" -- complete "$tmp/App.dproj" "$tmp/UA.pas:12:5"
expect "members in the middle of a word" 0 "$members" -- complete "$tmp/App.dproj" "$tmp/UA.pas:12:7"
# A uses clause: the package's other units, not the unit itself.
expect "a uses clause" 0 "UA unit -" -- complete "$tmp/App.dproj" "$tmp/UB.pas:3:6"
# A routine heading: the directives, keywords with their sort texts.
printf 'unit UB;\ninterface\nprocedure P; \nimplementation\nend.\n' >"$tmp/UB.pas"
expect "after a routine heading" 0 "reintroduce keyword ~00reintroduce
overload keyword ~01overload
inline keyword ~02inline
static keyword ~03static
dynamic keyword ~04dynamic
virtual keyword ~05virtual
message keyword ~06message
override keyword ~07override
cdecl keyword ~08cdecl
pascal keyword ~09pascal
register keyword ~10register
safecall keyword ~11safecall
stdcall keyword ~12stdcall
abstract keyword ~13abstract
final keyword ~14final
external keyword ~15external
varargs keyword ~16varargs
unsafe keyword ~17unsafe
delayed keyword ~18delayed
forward keyword ~19forward
dispid keyword ~20dispid
deprecated keyword ~21deprecated
experimental keyword ~22experimental
platform keyword ~23platform
library keyword ~24library" -- complete "$tmp/App.dproj" "$tmp/UB.pas:3:14"
expect "a line past the end" 0 "no such line" -- complete "$tmp/App.dproj" "$tmp/UA.pas:99:1"
expect "a bad place" 2 "" -- complete "$tmp/App.dproj" "$tmp/UA.pas:0:1"
expect "a missing project" 1 "" -- complete "$tmp/None.dproj" "$tmp/UA.pas:1:1"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "complete_cmd: all passed"
