#!/usr/bin/env bash
# Output and exit statuses of: outline.
# Usage: outline_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

plain_dproj "$tmp/App.dproj"
printf "program App;\nuses UA in 'UA.pas', UB in 'UB.pas';\nconst K = 1;\nbegin\nend.\n" >"$tmp/App.dpr"
printf 'unit UA;\ninterface\nuses UB;\ntype\n  TFoo = class\n    procedure Bar; overload;\n    procedure Bar(A: Integer); overload;\n  end;\n  TAlias = TFoo;\nimplementation\nuses SysUtils;\nprocedure TFoo.Bar; begin end;\nprocedure TFoo.Bar(A: Integer); begin end;\nprocedure Local; begin end;\nend.\n' >"$tmp/UA.pas"
printf 'unit UB;\ninterface\nimplementation\nend.\n' >"$tmp/UB.pas"

# A unit: heading, sections, clauses with their names, interface and
# implementation declarations by position; methods once, at their
# declaration, with the implementation as second range; overloads in order;
# an alias without members.
expect "unit" 0 "unit UA [1/0] 1:6-1:8
interface section [1/1] 2:1-2:10
interface uses [1/5] 3:1-3:5
  UB [3/0] 3:6-3:8
TFoo [0/11] 5:3-8:7  = class(TObject)
  Bar [0/0] 6:5-6:29 -> 12:16
  Bar [0/0] 7:5-7:41 -> 13:16 (A: Integer)
TAlias [0/11] 9:3-9:17  = TFoo
implementation section [1/2] 10:1-10:15
implementation uses [1/5] 11:1-11:5
  SysUtils [3/0] 11:6-11:14
Local [0/24] 14:1-14:28
end [1/3] 15:1-15:4" -- outline "$tmp/App.dproj" "$tmp/UA.pas"
# A program: one item holding its declarations; no sections or clauses.
expect "program" 0 "App [0/9] 1:1-1:12
  K [0/22] 3:7-3:13  = 1" -- outline "$tmp/App.dproj" "$tmp/App.dpr"
expect "usage" 2 "" -- outline "$tmp/App.dproj"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "outline_cmd: all passed"
