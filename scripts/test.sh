#!/usr/bin/env bash
# Builds corvane with its tests and runs them all through CTest.
# Usage: scripts/test.sh [ctest options...]   (CORVANE_SANITIZE=address|thread for a sanitizer build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build${CORVANE_SANITIZE:+-$CORVANE_SANITIZE}"
bash "$root/scripts/build.sh" "$dir"
cd "$dir"
ctest --output-on-failure --timeout 600 -j "${CORVANE_JOBS:-$(nproc)}" "$@"
