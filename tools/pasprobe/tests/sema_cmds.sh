#!/usr/bin/env bash
# Output and exit statuses of: defines, builtins.
# Usage: sema_cmds.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# defines: exactly the compiler's list, in order.
out=$("$probe" defines --version 13 --platform Win32) || fail "defines 13 Win32: status $?"
want="DCC VER370 CONDITIONALEXPRESSIONS NATIVECODE UNICODE MSWINDOWS WIN32 CPU386 CPUX86 CPU32BITS ASSEMBLER UNDERSCOREIMPORTNAME WEAKREF WEAKINTFREF"
[ "$(printf '%s\n' "$out" | tr '\n' ' ')" = "$want " ] || fail "defines 13 Win32: '$out'"
out=$("$probe" defines --version 2007 --platform win32) || fail "defines 2007: status $?"
[ "$(printf '%s\n' "$out" | tr '\n' ' ')" = "DCC VER180 VER185 CONDITIONALEXPRESSIONS NATIVECODE MSWINDOWS WIN32 CPU386 ASSEMBLER " ] ||
  fail "defines 2007 Win32: '$out'"
for pair in "7 Win64" "10.4 OSX32" "11 Win64x"; do
  set -- $pair
  out=$("$probe" defines --version "$1" --platform "$2") || fail "defines $pair: status $?"
  [ -z "$out" ] || fail "defines $pair printed '$out'"
done
"$probe" defines --platform Nowhere >/dev/null 2>&1
[ $? = 2 ] || fail "defines bad platform: status"
"$probe" defines --reg-key X >/dev/null 2>&1
[ $? = 2 ] || fail "defines --reg-key: status"

# builtins: one line per name in table order; the last registration of a name wins.
has() { grep -qxF "$1" <<<"$out" || fail "builtins $label: no line '$1'"; }
lacks() { grep -q "^$1 " <<<"$out" && fail "builtins $label: has $1"; }

label="13 Win64"
out=$("$probe" builtins --version 13 --platform Win64) || fail "builtins $label: status $?"
has "NativeInt alias Int64"
has "Extended alias Double"
has "LongInt alias Integer"
has "Char type ordinal WChar UInt16 range 0..65535 size 2"
has "string type string Unicode size 8"
has "UInt64 type ordinal Int UInt64 range 0..18446744073709551615 size 8"
has "Abs function Double"
has "Succ function Int64"
has "NameOf function string"
has "Writeln procedure"
has "MaxLongInt constant 2147483647 Integer"
[ "$(printf '%s\n' "$out" | grep -c '^Abs ')" = 1 ] || fail "builtins $label: Abs listed more than once"
[ "$(printf '%s\n' "$out" | grep -cE ' (function|procedure)')" = 91 ] || fail "builtins $label: not 91 routines"

label="13 Win32"
out=$("$probe" builtins --version 13 --platform Win32) || fail "builtins $label: status $?"
has "NativeInt alias Integer"
has "Extended type real Extended size 10"
has "Integer type ordinal Int Int32 range -2147483648..2147483647 size 4"

label="11 Win32"
out=$("$probe" builtins --version 11 --platform Win32) || fail "builtins $label: status $?"
has "NativeInt type ordinal Int Int32 range -2147483648..2147483647 size 4"
has "IsManagedType function Boolean"
lacks NameOf

label="11 Linux64"
out=$("$probe" builtins --version 11 --platform Linux64) || fail "builtins $label: status $?"
has "LongInt alias Int64"
has "LongWord alias UInt64"
has "MaxLongInt constant 9223372036854775807 Int64"
has "Extended type real Extended size 16"

label="2007 Win32"
out=$("$probe" builtins --version 2007 --platform Win32) || fail "builtins $label: status $?"
has "Char type ordinal Char UInt8 range 0..255 size 1"
has "AnsiChar alias Char"
has "string type string Ansi size 4"
has "UnicodeString alias fallback"
has "PChar alias PAnsiChar"

label="10.3 Android64"
out=$("$probe" builtins --version 10.3 --platform Android64) || fail "builtins $label: status $?"
has "_AnsiChar type ordinal Char UInt8 range 0..255 size 1"
lacks AnsiChar
lacks AnsiString

"$probe" builtins --version 99 >/dev/null 2>&1
[ $? = 2 ] || fail "builtins bad version: status"

[ "$failures" = 0 ] || exit 1
echo "ok"
