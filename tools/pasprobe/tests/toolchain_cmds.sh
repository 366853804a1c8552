#!/usr/bin/env bash
# Output and exit statuses of: toolchains, libpaths, ide-env, run against the
# Wine prefix fixture of the env module with a controlled environment.
# Usage: toolchain_cmds.sh PATH_TO_PASPROBE
set -uo pipefail
probe=$1
prefix=$(cd "$(dirname "$0")/../../../src/env/tests/fixtures/wine" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

run() { env -i WINEPREFIX="$prefix" APPDATA='C:\users\dev\AppData\Roaming' "$probe" "$@" 2>"$tmp/stderr"; }

# toolchains: ids and labels in scan order; the skipped versions are absent.
out=$(run toolchains) || fail "toolchains: status $?"
ids=$(printf '%s\n' "$out" | sed -n 's/^    "id": "\(.*\)",$/\1/p' | tr '\n' ' ')
want="delphi-13-x86 delphi-13-x64 delphi-12-x86 delphi-12-x64 delphi-12-x86-mykey delphi-11-x86 delphi-2010-x86 delphi-2007-x86 "
[ "$ids" = "$want" ] || fail "toolchains ids: '$ids' (want '$want')"
labels=$(printf '%s\n' "$out" | sed -n 's/^    "label": "\(.*\)",$/\1/p' | tr '\n' '|')
want="Delphi 13|Delphi 13 (x64)|Delphi 12|Delphi 12 (x64)|Delphi 12 - MyKey|Delphi 11|Delphi 2010|Delphi 2007|"
[ "$labels" = "$want" ] || fail "toolchains labels: '$labels' (want '$want')"
# The Delphi 11 record (no RootDir) has neither rootDir nor rsvars.
eleven=$(printf '%s\n' "$out" | sed -n '/"id": "delphi-11-x86"/,/}/p')
grep -q '"app"' <<<"$eleven" || fail "toolchains: delphi-11-x86 has no app"
grep -q -E '"(rootDir|rsvars)"' <<<"$eleven" && fail "toolchains: delphi-11-x86 has rootDir or rsvars"
grep -q '"rsvars": "C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\23.0\\\\bin64/rsvars64.bat"' <<<"$out" ||
  fail "toolchains: no x64 rsvars for Delphi 12"

# libpaths: the twelve settings with lists split as written.
out=$(run libpaths --version 12 --platform Win64) || fail "libpaths 12 Win64: status $?"
compact=$(printf '%s' "$out" | tr -d ' \n')
for want in '"search_path":["$(BDSLIB)\\$(Platform)\\release","","$(BDSUSERDIR)\\Imports","$(BDS)\\Imports"]' \
  '"translated_debug_library_path":["","x"]' '"translated_library_path":[""]' '"package_search_path":[]' \
  '"package_dpl_output":"$(BDSCOMMONDIR)\\Bpl\\Win64"'; do
  case "$compact" in *"$want"*) ;; *) fail "libpaths: missing $want" ;; esac
done
[ "$(printf '%s\n' "$out" | grep -c '^  "')" = 12 ] || fail "libpaths: not twelve settings"
run libpaths --version 11 --platform Win64x >/dev/null
[ $? = 1 ] || fail "libpaths 11 Win64x: status"
grep -qx 'pasprobe libpaths: Platform Win64x not supported by Delphi11' "$tmp/stderr" || fail "libpaths 11 Win64x: $(cat "$tmp/stderr")"
run libpaths --version 11 --platform Win32 >/dev/null
[ $? = 1 ] || fail "libpaths 11 Win32: status"
grep -q '(os error 222)' "$tmp/stderr" || fail "libpaths 11 Win32 wrong type: $(cat "$tmp/stderr")"
run libpaths --platform Nowhere >/dev/null
[ $? = 2 ] || fail "libpaths bad platform: status"

# ide-env: the whole merged environment.
out=$(run ide-env --version 12) || fail "ide-env 12: status $?"
want=$(cat <<'JSON'
{
  "APPDATA": "C:\\users\\dev\\AppData\\Roaming",
  "BDS": "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0",
  "BDSCOMMONDIR": "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\23.0",
  "BDSINCLUDE": "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\include",
  "BDSLIB": "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\lib\\custom",
  "BDSUSERDIR": "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0",
  "Escaped": "a & b A",
  "FrameworkDir": "C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319",
  "FrameworkVersion": "v4.5",
  "LANGDIR": "EN",
  "LATE": "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0\\tools;x\\late",
  "MYTOOLS": "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0\\tools;x",
  "PATH": "C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319;;C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\bin;C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\bin64;",
  "Shadowed": "override from the file",
  "WINEPREFIX": "@PREFIX@",
  "X": "a=b",
  "root": "second"
}
JSON
)
want=${want//@PREFIX@/$prefix}
[ "$out" = "$want" ] || fail "ide-env 12: got
$out"
run ide-env --version 13 >/dev/null
[ $? = 1 ] || fail "ide-env 13: status"
grep -qF 'pasprobe ide-env: Failed to execute the cmd. "cmd.exe" /C ""C:\Program Files (x86)\Embarcadero\Studio\37.0\bin\rsvars.bat" && set"' "$tmp/stderr" ||
  fail "ide-env 13: $(cat "$tmp/stderr")"
run ide-env --version 7 >/dev/null
grep -qx 'pasprobe ide-env: BDSVersion is required.' "$tmp/stderr" || fail "ide-env 7: $(cat "$tmp/stderr")"

[ "$failures" = 0 ] && echo "all toolchain command checks passed"
exit $((failures > 0))
