#!/usr/bin/env bash
# Output and exit statuses of: wsym.
# Usage: wsym_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

plain_dproj "$tmp/App.dproj"
printf "program App;\nuses UA in 'UA.pas';\nbegin\nend.\n" >"$tmp/App.dpr"
printf 'unit UA;\ninterface\ntype\n  TForm1 = class\n    procedure FormMain;\n  end;\n  Frame = class end;\nimplementation\nprocedure TForm1.FormMain; begin end;\nend.\n' >"$tmp/UA.pas"

# The method is found through its key "tform1.formmain" but its name does not
# hold t, f, m in order: it scores 0; Frame has no t before its f.
expect "ranked" 0 "60	TForm1	11	$tmp/UA.pas:4:3
0	TForm1.FormMain	0	$tmp/UA.pas:5:15" -- wsym "$tmp/App.dproj" tfm
# The empty query stops when the heap overflows: the first key in byte order stays.
expect "limit" 0 "0	Frame	11	$tmp/UA.pas:7:3" -- wsym "$tmp/App.dproj" "" --limit 1
expect "no project" 1 "" -- wsym "$tmp/None.dproj" x
expect "usage" 2 "" -- wsym "$tmp/App.dproj"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "wsym_cmd: all passed"
