#!/usr/bin/env bash
# Output of: unit-map.
# Usage: unit_map.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp"; rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

mkdir -p "$tmp/mixed/D.pas" "$tmp/mixed/sub" "$tmp/stems" "$tmp/links" "$tmp/locked" "$tmp/empty"
touch "$tmp/mixed/A.pas" "$tmp/mixed/b.PAS" "$tmp/mixed/C.txt" "$tmp/mixed/Foo.Bar.pas" "$tmp/mixed/sub/Inner.pas"
expect "folders, other extensions and sub-folders left out" 0 $'A\nFoo.Bar\nb' -- unit-map "$tmp/mixed"
expect "the folder in another letter case" 0 $'A\nFoo.Bar\nb' -- unit-map "$tmp/MIXED"
expect "a relative folder" 0 $'A\nFoo.Bar\nb' -- unit-map "$(cd "$tmp" && pwd)/./empty/../mixed"

touch "$tmp/stems/Foo.pas" "$tmp/stems/Foo.PAS"
expect "one name per stem" 0 "Foo" -- unit-map "$tmp/stems"

touch "$tmp/target.pas"
ln -s "$tmp/target.pas" "$tmp/links/Linked.pas"
ln -s "$tmp/mixed" "$tmp/links/Folder.pas"
ln -s "$tmp/nothing.pas" "$tmp/links/Dangling.pas"
expect "a link to a file counts, to a folder or nothing not" 0 "Linked" -- unit-map "$tmp/links"

expect "an empty folder" 0 "" -- unit-map "$tmp/empty"
expect "a file given as a folder" 0 "" -- unit-map "$tmp/target.pas"
expect "a missing folder" 0 "" -- unit-map "$tmp/missing"
touch "$tmp/locked/Hidden.pas"
chmod 000 "$tmp/locked"
if [ -r "$tmp/locked" ]; then
  echo "skip: an unreadable folder (this user reads folders without permission)"
else
  expect "an unreadable folder" 0 "" -- unit-map "$tmp/locked"
fi
expect "an empty path" 1 "" -- unit-map ""
expect "no folder" 2 "" -- unit-map
expect "two folders" 2 "" -- unit-map "$tmp/mixed" "$tmp/stems"

[ "$failures" = 0 ] || exit 1
