#!/usr/bin/env bash
# Builds corvane and runs its language server on standard input and output.
# Usage: scripts/lsp.sh [corvane lsp options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
CORVANE_TARGET=corvane_exe bash "$root/scripts/build.sh" "$root/build" >&2
exec "$root/build/src/corvane/corvane" lsp "$@"
