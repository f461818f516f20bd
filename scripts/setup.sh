#!/usr/bin/env bash
# Installs the Debian packages the suite needs (only what is missing) and builds it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PACKAGES=(cmake g++ ninja-build pkg-config ccache libgtest-dev libgmock-dev
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-translations-l10n
  libmariadb-dev mariadb-server mariadb-client
  firebird-dev firebird3.0-server libssl-dev openssl libxlsxwriter-dev qtkeychain-qt6-dev
  qt6-charts-dev qt6-declarative-dev poppler-utils qpdf fonts-cantarell
  clang libclang-rt-14-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # The packaged services must not start system-wide copies; our scripts run a private server.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

say "building in $BUILD_DIR"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
