#!/usr/bin/env bash
# Output and exit statuses of: implementations.
# Usage: implementations_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

plain_dproj "$tmp/App.dproj"
printf "program App;\nuses UA in 'UA.pas', UB in 'UB.pas';\nbegin\nend.\n" >"$tmp/App.dpr"
printf 'unit UA;\ninterface\ntype\n  IRun = interface\n    procedure Run;\n  end;\n  TBase = class(TObject, IRun)\n    procedure Run; virtual;\n  end;\nimplementation\nprocedure TBase.Run; begin end;\nend.\n' >"$tmp/UA.pas"
printf 'unit UB;\ninterface\nuses UA;\ntype\n  TChild = class(TBase)\n    procedure Run; override;\n  end;\nimplementation\nprocedure TChild.Run; begin end;\nend.\n' >"$tmp/UB.pas"

# A virtual method: itself and its override, each at its implementation.
expect "virtual method" 0 "$tmp/UA.pas:11:1-11:32 name 11:17-11:20: procedure TBase.Run
$tmp/UB.pas:9:1-9:33 name 9:18-9:21: procedure TChild.Run" -- implementations "$tmp/App.dproj" "$tmp/UA.pas:8:15"
# An interface: the classes, not the interface.
expect "interface" 0 "$tmp/UA.pas:7:3-9:7 name 7:3-7:8: type TBase = class(TObject)
$tmp/UB.pas:5:3-7:7 name 5:3-5:9: type TChild = class(TBase)" -- implementations "$tmp/App.dproj" "$tmp/UA.pas:4:4"
expect "whitespace" 0 "nothing" -- implementations "$tmp/App.dproj" "$tmp/UA.pas:3:1"
expect "no such line" 0 "no such line" -- implementations "$tmp/App.dproj" "$tmp/UA.pas:900:1"
expect "bad place" 2 "" -- implementations "$tmp/App.dproj" "$tmp/UA.pas:0:1"
expect "missing project" 1 "" -- implementations "$tmp/None.dproj" "$tmp/UA.pas:8:15"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "implementations_cmd: all passed"
