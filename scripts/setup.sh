#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libmimalloc-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libpugixml-dev libexpat1-dev libre2-dev libtbb-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libsodium-dev libcurl4-openssl-dev libicu-dev
  clang libclang-rt-14-dev neovim
)
# Real Pascal text for benchmarks only; the tests never need it.
optional=(fpc-source-3.2.2)

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq >/dev/null
# Required packages must install; the optional ones may be unavailable.
req=()
for p in "${missing[@]}"; do
  [[ " ${optional[*]} " == *" $p "* ]] || req+=("$p")
done
if [ ${#req[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${req[@]}" >/dev/null
fi
for p in "${optional[@]}"; do
  $SUDO apt-get install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 || echo "setup: optional $p not installed" >&2
done
