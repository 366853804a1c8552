# Shared by the probe's output tests: `expect NAME STATUS EXPECTED_STDOUT -- ARGS...`
# runs "$probe" ARGS and counts a mismatch of status or stdout in `failures`;
# a failing run must also say something on stderr. Needs $probe and $tmp.
failures=0
expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 4
  local out status
  out=$("$probe" "$@" 2>"$tmp/stderr")
  status=$?
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ]; then
    echo "FAIL $name: status $status (want $want_status), stdout '$out' (want '$want_out')"
    failures=$((failures + 1))
  fi
  if [ "$want_status" != 0 ] && [ ! -s "$tmp/stderr" ]; then
    echo "FAIL $name: nothing on stderr"
    failures=$((failures + 1))
  fi
}

# Writes a project file at $1 whose main source is App.dpr beside it (Debug, Win32).
plain_dproj() {
  cat >"$1" <<'XML'
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <MainSource>App.dpr</MainSource>
    <Config Condition="'$(Config)'==''">Debug</Config>
    <Platform Condition="'$(Platform)'==''">Win32</Platform>
  </PropertyGroup>
</Project>
XML
}
