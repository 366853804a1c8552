#!/usr/bin/env bash
# plugin-match's output for a few patterns; usage: cases.sh PATH-TO-plugin-match
set -uo pipefail
tool=$1
fail=0
check() {  # check EXPECTED-STATUS EXPECTED-OUTPUT ARGS...
  local want_status=$1 want=$2
  shift 2
  local got status
  got=$("$tool" "$@")
  status=$?
  if [ "$got" != "$want" ] || [ "$status" != "$want_status" ]; then
    printf 'plugin-match %s\n--- expected (status %s)\n%s\n--- got (status %s)\n%s\n' "$*" "$want_status" "$want" "$status" "$got"
    fail=1
  fi
}
check 0 'kind: CamelCaseExact
flags: none
score: 70
spans: (0,1) (3,1)' fb FooBar
check 0 'kind: Substring
flags: CaseSensitive,AfterSeparator
score: 85
spans: (6,3)' pas Unit1.pas
check 0 'kind: CamelCaseExact
flags: PunctuationStripped
score: 65
spans: (0,1) (4,1)' FB Foo_Bar
check 1 'no match' oba FooBar
check 0 'text1 kind: Prefix
text1 flags: none
text1 score: 90
text1 spans: (0,3)
text2 kind: Substring
text2 flags: CaseSensitive,AfterSeparator
text2 score: 85
text2 spans: (3,3)' 'foo src' FooBar 'C:\src\'
check 2 '' onlyone
exit $fail
