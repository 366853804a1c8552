#!/bin/sh
# Checks the msbuild commands of pasprobe: probe_test.sh PASPROBE FIXTURES_DIR
set -u
probe=$1
fixtures=$2/ide
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_output() {  # NAME EXPECTED COMMAND...
  name=$1 expected=$2
  shift 2
  actual=$("$@" 2>/dev/null)
  [ "$actual" = "$expected" ] || fail "$name: got [$actual], want [$expected]"
}

expect_status() {  # NAME STATUS COMMAND...
  name=$1 want=$2
  shift 2
  "$@" >/dev/null 2>&1
  got=$?
  [ "$got" -eq "$want" ] || fail "$name: exit $got, want $want"
}

expect_output dproj '{
  "project_guid": "{6A1F7F3C-2B1E-4E55-9D7A-1C2B3D4E5F60}",
  "name": "Demo",
  "application_type": "Application",
  "main_source": "src/Demo.dpr",
  "platforms": [
    "Win32",
    "Win64",
    "Linux64"
  ],
  "configurations": [
    "Debug",
    "Release"
  ],
  "current_platform": "Win32",
  "current_config": "Debug",
  "framework_type": "VCL"
}' "$probe" dproj "$fixtures/App/App.dproj"

expect_output groupproj '[
  {
    "path": "Common/Common.dproj",
    "dependencies": []
  },
  {
    "path": "App/App.dproj",
    "dependencies": [
      "Common/Common.dproj"
    ]
  },
  {
    "path": "Tests/AppTests.dproj",
    "dependencies": [
      "Common/Common.dproj",
      "App/App.dproj"
    ]
  }
]' "$probe" groupproj "$fixtures/Group.groupproj"

debug=$("$probe" eval "$fixtures/App/App.dproj" --env "BDS=$fixtures/studio" 2>&1)
for line in '"DCC_Define": "LOCAL_DEBUG;DEBUG;APP;TARGETS_DEBUG",' \
            '"DCC_UnitSearchPath": "..\\lib\\Win32;.\\Debug32;..\\Common;.\\Win32\\Debug;",' \
            "\"CommonSeenProjectDir\": \"$fixtures/App\","; do
  printf '%s\n' "$debug" | grep -qF -- "$line" || fail "eval Debug/Win32: no line $line"
done
release=$("$probe" eval "$fixtures/App/App.dproj" --config Release --platform Win64 \
  --env "BDS=$fixtures/studio" 2>&1)
for line in '"DCC_Define": "RELEASE;APP;",' '"LocalLib": "..\\lib\\Win64",' \
            '"DCC_UnitAlias": "WinTypes=Winapi.Windows;",'; do
  printf '%s\n' "$release" | grep -qF -- "$line" || fail "eval Release/Win64: no line $line"
done

expect_output "cond case" true "$probe" cond "'\$(Config)'=='DEBUG'" Config=Debug
expect_output "cond numeric" true "$probe" cond "'10' > '9'"
expect_output "cond bad" false "$probe" cond "''=="
warning=$("$probe" cond "''==" 2>&1 >/dev/null)
case $warning in
  "WARN tessit_msbuild::property::eval: Failed to parse condition \`''==\` in "*) ;;
  *) fail "cond warning: [$warning]" ;;
esac

expect_status "cond without arguments" 2 "$probe" cond
expect_status "cond bad property" 2 "$probe" cond "'a'=='a'" novalue
expect_status "eval unknown option" 2 "$probe" eval x.dproj --bogus
expect_status "dproj missing file" 1 "$probe" dproj "$fixtures/missing.dproj"
expect_status "dproj not xml" 1 "$probe" dproj "$0"

[ "$failures" -eq 0 ] && echo "all probe checks passed"
exit "$failures"
