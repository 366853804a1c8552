#!/usr/bin/env bash
# Output and exit statuses of: hierarchy.
# Usage: hierarchy_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

plain_dproj "$tmp/App.dproj"
printf "program App;\nuses UBase in 'UBase.pas', UKinds in 'UKinds.pas';\nbegin\nend.\n" >"$tmp/App.dpr"
printf 'unit UBase;\ninterface\ntype\n  IFirst = interface\n    procedure Bar;\n  end;\n  TFoo = class\n    procedure Bar; virtual;\n  end;\nimplementation\nprocedure TFoo.Bar; begin end;\nend.\n' >"$tmp/UBase.pas"
printf 'unit UKinds;\ninterface\nuses UBase;\ntype\n  TBaz = class(TFoo, IFirst)\n    procedure Bar; override;\n  end;\n  TSelf = class;\n  TSelf = class(TSelf)\n  end;\nimplementation\nprocedure TBaz.Bar; begin end;\nend.\n' >"$tmp/UKinds.pas"

expect "supertypes of a class: the ancestor, then the interfaces" 0 "TBaz [11] $tmp/UKinds.pas:5:3
  TFoo [11] $tmp/UBase.pas:7:3
  IFirst [14] $tmp/UBase.pas:4:3" -- hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas:5:4" --super
# Methods are shown at their latest declaration, the implementation.
expect "supertypes of an override: the overridden method first" 0 "Bar [0] $tmp/UKinds.pas:12:16
  TFoo.Bar [0] $tmp/UBase.pas:11:16
  IFirst.Bar [0] $tmp/UBase.pas:5:15" -- hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas:6:16" --super
# Prepared at its forward declaration, the class stands at its full one.
expect "a class that names itself is not its own supertype" 0 "TSelf [11] $tmp/UKinds.pas:9:3" -- \
  hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas:8:3" --super
expect "subtypes of a class: its descendants" 0 "TFoo [11] $tmp/UBase.pas:7:3
  TBaz [11] $tmp/UKinds.pas:5:3" -- hierarchy "$tmp/App.dproj" "$tmp/UBase.pas:7:3" --sub
expect "subtypes of an interface method: its implementation" 0 "Bar [0] $tmp/UBase.pas:5:15
  TBaz.Bar [0] $tmp/UKinds.pas:12:16" -- hierarchy "$tmp/App.dproj" "$tmp/UBase.pas:5:15" --sub
expect "nothing at the position" 0 "nothing" -- hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas:4:1" --super
expect "no direction" 2 "" -- hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas:5:4"
expect "no position" 2 "" -- hierarchy "$tmp/App.dproj" "$tmp/UKinds.pas" --super
expect "a missing project" 1 "" -- hierarchy "$tmp/None.dproj" "$tmp/UKinds.pas:5:4" --super

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "hierarchy_cmd: all passed"
