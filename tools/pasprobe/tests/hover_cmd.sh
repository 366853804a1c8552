#!/usr/bin/env bash
# Output and exit statuses of: hover.
# Usage: hover_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/expect.bash"

cp "$here"/hover/App.dproj "$here"/hover/App.dpr "$here"/hover/Doc.pas "$tmp"/
# The golden Markdown names the copy's folder as {TMP}, and percent-encoded
# (as inside a link's arguments) as {TMP_ENCODED}.
encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$tmp")
golden() { sed -e "s|{TMP_ENCODED}|$encoded|g" -e "s|{TMP}|$tmp|g" "$here/hover/$1"; }

# Every element of the documentation comments, on the method's declaration.
expect "documented method" 0 "$(golden Make.md)" -- hover "$tmp/App.dproj" "$tmp/Doc.pas:39:15"
expect "undocumented class" 0 "$(printf '\n```pascal\ntype TItem = class(TObject)\n```')" -- \
  hover "$tmp/App.dproj" "$tmp/Doc.pas:6:4"
expect "keyword" 0 "nothing" -- hover "$tmp/App.dproj" "$tmp/Doc.pas:42:3"
expect "past the last line" 0 "no such line" -- hover "$tmp/App.dproj" "$tmp/Doc.pas:1000:1"
expect "no position" 2 "" -- hover "$tmp/App.dproj"
expect "bad position" 2 "" -- hover "$tmp/App.dproj" "$tmp/Doc.pas:0:1"
expect "missing project" 1 "" -- hover "$tmp/None.dproj" "$tmp/Doc.pas:6:4"
out=$("$probe" hover "$tmp/App.dproj" --sample 30 2>&1)
if [[ "$out" != "positions: 30"*"% "*" hover"* ]]; then
  echo "FAIL sample: '$out'"
  failures=$((failures + 1))
fi
if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "hover_cmd: all passed"
