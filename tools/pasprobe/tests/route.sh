#!/usr/bin/env bash
# The router behind the stdio transport, driven by tests/lsp/lsp_drive.py.
# Usage: route.sh PATH_TO_PASPROBE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/../../../tests/lsp/lsp_drive.py" --check "$here/route.out" "$here/route.lsp" -- "$1"
