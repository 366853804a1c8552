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
# $IF takes the branch the server takes: CompilerVersion and True are known
# names there (the else branches are no Pascal).
expect "\$IF CompilerVersion and \$IF True" 0 "" -- parse \
  "$(file G.pas 'unit G;\ninterface\n{$IF CompilerVersion >= 20}\nconst X = 1;\n{$ELSE}\nno pascal\n{$IFEND}\n{$IF True}\nconst T = 3;\n{$ELSE}\nno pascal\n{$IFEND}\nimplementation\nend.\n')"
file used/HU.pas 'unit HU;\ninterface\n{$IF CompilerVersion >= 20}\nconst X = 1;\n{$IFEND}\nimplementation\nend.\n' >/dev/null
expect "\$IF in a used unit" 0 "" -- parse --units "$tmp/used" \
  "$(file H.pas 'unit H;\ninterface\nuses HU;\nconst Y = X;\nimplementation\nend.\n')"
expect "unreadable file" 1 "" -- parse "$tmp/missing.pas"
expect "no file" 2 "" -- parse --tree
expect "bad version" 2 "" -- parse --version 99 "$tmp/A.pas"

# --time: U2 is named and also used by U1 (parsed once), U3 is found beside
# them; the counts cover the three files read, the rate is a number.
u1=$(file time/U1.pas 'unit U1;\ninterface\nuses U2;\nimplementation\nuses U3;\nprocedure P; begin end;\nend.\n')
u2=$(file time/U2.pas 'unit U2;\ninterface\nconst C = 1;\nimplementation\nend.')
file time/U3.pas 'unit U3;\ninterface\nimplementation\nend.\n' >/dev/null
out=$("$probe" parse --time "$u1" "$u2" 2>"$tmp/stderr")
status=$?
summary=$(printf '%s\n' "$out" | grep -E '^(files|lines|bytes|diagnostics) ')
bytes=$(cat "$tmp/time/U1.pas" "$tmp/time/U2.pas" "$tmp/time/U3.pas" | wc -c)
want=$(printf 'files 3\nlines 16\nbytes %s\ndiagnostics 0' "$bytes")
if [ "$status" != 0 ] || [ "$summary" != "$want" ] || ! printf '%s\n' "$out" | grep -Eq '^lines/s [0-9]+$'; then
  echo "FAIL timed parse: status $status, stdout '$out' (want '$want' and a rate)"
  failures=$((failures + 1))
fi
expect "timed parse of an unreadable file" 1 "" -- parse --time "$u1" "$tmp/missing.pas"
expect "two files without --time" 2 "" -- parse "$u1" "$u2"
expect "--time with --tree" 2 "" -- parse --time --tree "$u1"

if [ "$failures" != 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "parse_cmd: all passed"
