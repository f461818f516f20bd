#!/usr/bin/env bash
# Builds gathex and the fault benchmark in the benchmark build and runs it: the server killed N
# times (SIGKILL) under simulated terminals, restarted each time.
#   bench/fault_run.sh [kills=10] [terminals=100] [messages/s=60] [seed]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
"$ROOT/scripts/db.sh" start
BENCH_BUILD="${GX_BENCH_BUILD_DIR:-$ROOT/build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$BENCH_BUILD" --target fault_bench -j2
export QT_QPA_PLATFORM=offscreen
exec "$BENCH_BUILD/bench/fault_bench" "$@"
