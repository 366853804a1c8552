#!/usr/bin/env bash
# The install rule: `cmake --install BUILD --prefix PREFIX` installs the
# program alone, as PREFIX/bin/corvane, and it runs from there.
# Usage: install_check.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"; rm -f "$prefix.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
rm -f "$prefix.log"
files=$(cd "$prefix" && find . -type f -o -type l | sort)
if [ "$files" != "./bin/corvane" ]; then
  echo "FAIL: installed '$files', want './bin/corvane'"
  exit 1
fi
version=$("$prefix/bin/corvane" --version)
if [[ "$version" != "corvane "[0-9]* ]]; then
  echo "FAIL: the installed program says '$version'"
  exit 1
fi
echo "install: $version as bin/corvane"
