#!/usr/bin/env bash
# Configures and builds corvane. Usage: scripts/build.sh [BUILD_DIR] [cmake -D options...]
# BUILD_DIR defaults to build/ (build-address/ when CORVANE_SANITIZE=address).
# CORVANE_WERROR=ON turns compiler warnings into errors (as CI does);
# CORVANE_UNITY_BATCH=N compiles N library files to a unit (default 4, CI 16);
# CORVANE_TEST_SHARDS=N runs each test executable as N CTest tests (CI);
# CORVANE_DEBUG_INFO=OFF leaves out line tables, CORVANE_TEST_OPT=-O0 sets
# the optimisation of test and probe files (CI's plain build sets both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

dir=${1:-}
[ $# -gt 0 ] && shift
if [ -z "$dir" ]; then
  dir="$root/build${CORVANE_SANITIZE:+-$CORVANE_SANITIZE}"
fi
# Worktrees of one repository share cache hits.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Always (re)configure: new module folders are found only at configure time.
gen=()
[ -f "$dir/CMakeCache.txt" ] || gen=(-G Ninja)
cmake -S "$root" -B "$dir" "${gen[@]}" "${launcher[@]}" \
  -DCORVANE_SANITIZE="${CORVANE_SANITIZE:-}" -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}" \
  -DCORVANE_UNITY_BATCH="${CORVANE_UNITY_BATCH:-4}" -DCORVANE_TEST_SHARDS="${CORVANE_TEST_SHARDS:-0}" \
  -DCORVANE_DEBUG_INFO="${CORVANE_DEBUG_INFO:-ON}" -DCORVANE_TEST_OPT="${CORVANE_TEST_OPT:-}" "$@" >/dev/null
cmake --build "$dir" -j "${CORVANE_JOBS:-$(nproc)}" ${CORVANE_TARGET:+--target $CORVANE_TARGET}
