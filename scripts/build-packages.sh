#!/usr/bin/env bash
# Builds the Debian packages (gathex, bridgell, xqm6, migrato, zund-common) into build/packages/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ -f "$BUILD_DIR/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
say "building the programs"
cmake --build "$BUILD_DIR" -j "$(nproc)"
say "packaging"
rm -rf "$BUILD_DIR/packages"
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake -B "$BUILD_DIR/packages")
ls -1 "$BUILD_DIR"/packages/*.deb
