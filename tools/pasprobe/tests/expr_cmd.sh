#!/usr/bin/env bash
# Output and exit statuses of: expr.
# Usage: expr_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

T=$'\t'
row() { expect "$1" 0 "$2${T}$3${T}$4" -- expr "$1"; }
row '1 + 2' 3 Integer Integer
row '-(-2147483647 - 1)' -2147483648 Cardinal Cardinal
row '$FFFFFFFFFFFFFFFF' -1 UInt64 UInt64
row '$10000000000000000' ERROR Integer Integer
row '1_000_000' 1000000 Integer Integer
row '1__0' 10 ShortInt Integer
row '1_' ERROR Integer Integer
row '&17' 17 ShortInt Integer
row '&8' 8 ShortInt Integer
row "'A'" "'A'" Char Char
row '#65' "'A'" Char Char
row "'AB'" "'AB'" string string
row '1.5E3' 1500 Extended Extended
row 'SizeOf(Integer)' 4 Integer Integer
row 'MaxInt div 2' 1073741823 Integer Integer
expect "extended on win64" 0 "8${T}Integer${T}Integer" -- expr --platform Win64 'SizeOf(Extended)'
# "_1" is a name that nothing declares.
expect "unknown name" 0 "-${T}-${T}-" -- expr '_1'
expect "1_x: a number then a name" 0 "[Error] Expr.pas:1:3: E2029 'Semicolon' expected but identifier 'x' found
ERROR${T}Integer${T}Integer" -- expr '1_x'
expect "no expression" 2 "" -- expr

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "expr_cmd: all passed"
