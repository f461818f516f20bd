#!/usr/bin/env bash
# Builds and runs the DC-09 receiver benchmark (beside Vistrel-5 terminals); thousands of
# sockets need a higher open-files limit.
#   bench/dc09_run.sh [panels] [seconds] [steady events/s] [panels per db connection]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
"$ROOT/scripts/db.sh" start
BENCH_BUILD="${GX_BENCH_BUILD_DIR:-$ROOT/build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$BENCH_BUILD" --target dc09_bench -j2
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
exec "$BENCH_BUILD/bench/dc09_bench" "$@"
