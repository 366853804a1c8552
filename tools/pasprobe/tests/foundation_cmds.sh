#!/usr/bin/env bash
# Output and exit statuses of: linemap, decode, normalize, version.
# Usage: foundation_cmds.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

bytes() { printf "$2" >"$tmp/$1"; echo "$tmp/$1"; }

expect "linemap CR LF" 0 "0 3" -- linemap "$(bytes crlf 'a\r\nb')"
expect "linemap CR" 0 "0 2" -- linemap "$(bytes cr 'a\rb')"
expect "linemap LF CR" 0 "0 2 3" -- linemap "$(bytes lfcr 'a\n\rb')"
expect "linemap empty" 0 "0" -- linemap "$(bytes empty '')"
expect "linemap UTF-16 text" 0 "0 2" -- linemap "$(bytes u16 '\xff\xfea\x00\n\x00b\x00')"
expect "linemap missing file" 1 "" -- linemap "$tmp/missing"
expect "linemap no file" 2 "" -- linemap

expect "decode UTF-16 LE" 0 "41" -- decode --hex "$(bytes d1 '\xff\xfe\x41\x00')"
expect "decode UTF-8 mark alone" 0 "" -- decode --hex "$(bytes d2 '\xef\xbb\xbf')"
expect "decode odd UTF-16 byte" 0 "EF BF BD" -- decode --hex "$(bytes d3 '\xff\xfe\x00')"
expect "decode UTF-32 BE" 0 "41 EF BF BD" -- decode --hex "$(bytes d4 '\x00\x00\xfe\xff\x00\x00\x00\x41\x00')"
expect "decode cp1252" 0 "C3 A9" -- decode --codepage 1252 --hex "$(bytes d5 '\xe9')"
expect "decode no decoder" 0 "EF BF BD" -- decode --hex --codepage 0 "$(bytes d5 '\xe9')"
expect "decode cp1251" 0 "D0 B9" -- decode --hex --codepage 1251 "$(bytes d5 '\xe9')"
CORVANE_ANSI_CODE_PAGE=1251 expect "decode ANSI setting" 0 "D0 B9" -- decode --hex "$(bytes d5 '\xe9')"
expect "decode text" 0 "café" -- decode --codepage 1252 "$(bytes d6 'caf\xe9')"
expect "decode unknown code page" 1 "" -- decode --codepage 12345 "$(bytes d5 '\xe9')"
expect "decode bad code page" 2 "" -- decode --codepage x "$(bytes d5 '\xe9')"
expect "decode unknown option" 2 "" -- decode --utf7 "$(bytes d5 '\xe9')"

expect "normalize windows" 0 'C:\a\c' -- normalize --style windows 'C:\a\.\b\..\c'
expect "normalize leading dot-dot" 0 'x' -- normalize --style windows '..\x'
expect "normalize posix" 0 '/a/c' -- normalize --style posix '/a/./b/../c'
expect "normalize host" 0 'a/c' -- normalize 'a/b/../c'
expect "normalize bad style" 2 "" -- normalize --style dos 'a'
expect "normalize no path" 2 "" -- normalize

expect "version 12" 0 '{"index":20,"name":"12","label":"Delphi 12","identifier":"Delphi12","compiler_version":36.0,"bds_version":23}' -- version 12
expect "version 7" 0 '{"index":0,"name":"7","label":"Delphi 7","identifier":"Delphi7","compiler_version":15.0,"bds_version":null}' -- version 7
expect "version 2007" 0 '{"index":3,"name":"2007","label":"Delphi 2007","identifier":"Delphi2007","compiler_version":18.5,"bds_version":5}' -- version 2007
expect "version xe2" 1 "" -- version xe2
expect "version no name" 2 "" -- version

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all probe checks passed"
