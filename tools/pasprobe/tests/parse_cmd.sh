#!/usr/bin/env bash
# Output and exit statuses of: parse.
# Usage: parse_cmd.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.bash"

file() { mkdir -p "$(dirname "$tmp/$1")"; printf "$2" >"$tmp/$1"; echo "$tmp/$1"; }

expect "clean unit" 0 "" -- parse "$(file A.pas 'unit A;\ninterface\nuses B, C,;\nimplementation\nend.\n')"
expect "missing semicolon" 0 "[Error] $tmp/B.pas:3:8: E2029 'Semicolon' expected but identifier 'C' found" -- \
  parse "$(file B.pas 'unit B;\ninterface\nuses A C;\nimplementation\nend.\n')"
expect "no implementation" 0 "[Error] $tmp/D.pas:3:1: E2029 'Implementation' expected but 'end' found" -- \
  parse "$(file D.pas 'unit D;\ninterface\nend.\ntrailing } text\n')"
expect "program tree" 0 "ProgramFile
  ProgramHeader
    Program \"program\"
    Whitespace \" \"
    QualifiedName
      Ident \"P\"
    Semicolon \";\"
  CompoundStatement
    Begin \"begin\"
    Whitespace \" \"
    End \"end\"
  Dot \".\"
  EndOfFile \"\"" -- parse --tree "$(file P.dpr 'program P;begin end.')"
expect "units folder and options" 0 "" -- parse --version 11 --platform Win64 -D DEBUG --units "$tmp/lib" \
  "$(file E.pas 'unit E; interface uses F; implementation end.')"
expect "unreadable file" 1 "" -- parse "$tmp/missing.pas"
expect "no file" 2 "" -- parse --tree
expect "bad version" 2 "" -- parse --version 99 "$tmp/A.pas"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "parse_cmd: all passed"
