# Sourced by the probe's output tests; needs $probe, $tmp and $failures.
# expect NAME STATUS EXPECTED_STDOUT -- ARGS...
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
  # A failure or bad arguments must say something on stderr.
  if [ "$want_status" != 0 ] && [ ! -s "$tmp/stderr" ]; then
    echo "FAIL $name: nothing on stderr"
    failures=$((failures + 1))
  fi
}
