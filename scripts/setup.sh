#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing when the required packages are present and the optional ones
# were either found or tried once on this machine (a stamp file records the
# try; CORVANE_SETUP_STAMP moves it).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libmimalloc-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libpugixml-dev libexpat1-dev libre2-dev libtbb-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libsodium-dev libcurl4-openssl-dev libicu-dev
  clang libclang-rt-14-dev lld neovim
)
# Real Pascal text for benchmarks only; the tests never need it.
optional=(fpc-source-3.2.2)
stamp=${CORVANE_SETUP_STAMP:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/corvane/setup-optional-tried}

# One query for every package (dpkg-query fails when one is unknown).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" "${optional[@]}" 2>/dev/null |
  awk '/ install ok installed$/ {print $1}' || true)
req=() opt=()
for p in "${packages[@]}"; do grep -qxF "$p" <<<"$installed" || req+=("$p"); done
for p in "${optional[@]}"; do grep -qxF "$p" <<<"$installed" || opt+=("$p"); done
# Optional packages already tried with this same list are not tried again.
if [ ${#opt[@]} -gt 0 ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${optional[*]}" ]; then
  opt=()
fi
[ ${#req[@]} -eq 0 ] && [ ${#opt[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${req[*]} ${opt[*]}" >&2
$SUDO apt-get update -qq >/dev/null
if [ ${#req[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${req[@]}" >/dev/null
fi
for p in "${opt[@]}"; do
  $SUDO apt-get install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 || echo "setup: optional $p not installed" >&2
done
if [ ${#opt[@]} -gt 0 ]; then
  mkdir -p "$(dirname "$stamp")" && echo "${optional[*]}" >"$stamp" || true
fi
