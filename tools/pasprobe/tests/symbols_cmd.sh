#!/usr/bin/env bash
# Output and exit statuses of: symbols.
# Usage: symbols_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

file() { mkdir -p "$(dirname "$tmp/$1")"; printf "$2" >"$tmp/$1"; echo "$tmp/$1"; }

expect "declarations" 0 "1:6	unit A	Unit	-	Public
3:5	var a: Integer	Var	Interface	Public
3:8	var b: Integer	Var	Interface	Public
4:16	resourcestring S = 1	ResourceString	Interface,Deprecated	Public
6:7	label L	Label	-	Public" -- \
  symbols "$(file A.pas 'unit A;\ninterface\nvar a, b: Integer;\nresourcestring S = 1 deprecated;\nimplementation\nlabel L;\nend.\n')"
expect "\$IF branches as the server takes them" 0 "1:6	unit C	Unit	-	Public
4:7	const X = 1	Constant	Interface	Public
9:7	const T = 3	Constant	Interface	Public" -- \
  symbols "$(file C.pas 'unit C;\ninterface\n{$IF CompilerVersion >= 20}\nconst X = 1;\n{$ELSE}\nconst Y = 2;\n{$IFEND}\n{$IF True}\nconst T = 3;\n{$ELSE}\nconst F = 4;\n{$IFEND}\nimplementation\nend.\n')"
expect "unreadable file" 1 "" -- symbols "$tmp/missing.pas"
expect "no file" 2 "" -- symbols --version

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "symbols_cmd: all passed"
