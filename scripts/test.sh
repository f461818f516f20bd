#!/usr/bin/env bash
# Everything the tests need, then every test: packages, build, the private MariaDB, CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/db.sh" start
export QT_QPA_PLATFORM=offscreen
say "running the tests"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
