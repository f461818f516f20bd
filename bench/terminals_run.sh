#!/usr/bin/env bash
# Builds and runs the terminal-server benchmark; thousands of sockets need a higher open-files limit.
#   bench/terminals_run.sh [terminals] [events/s] [seconds] [terminals per db connection]
#                          [event writers: 0 one per core, -1 none] [look-up connection ceiling]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
"$ROOT/scripts/db.sh" start
BENCH_BUILD="${GX_BENCH_BUILD_DIR:-$ROOT/build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$BENCH_BUILD" --target terminals_bench -j2
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
exec "$BENCH_BUILD/bench/terminals_bench" "$@"
