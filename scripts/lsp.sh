#!/usr/bin/env bash
# Builds corvane and runs its language server on standard input and output.
# Usage: scripts/lsp.sh [corvane lsp options...]
# Until the program's module (src/corvane) exists, it builds everything and
# runs the smallest end-to-end check instead: the developer probe's output tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/src/corvane/CMakeLists.txt" ]; then
  echo "lsp: the server is not built yet; running the probe's end-to-end checks instead" >&2
  exec bash "$root/scripts/test.sh" -L pasprobe
fi
CORVANE_TARGET=corvane_exe bash "$root/scripts/build.sh" "$root/build" >&2
exec "$root/build/src/corvane/corvane" lsp "$@"
