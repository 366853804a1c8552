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
expect "unreadable file" 1 "" -- symbols "$tmp/missing.pas"
expect "no file" 2 "" -- symbols --version

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "symbols_cmd: all passed"
