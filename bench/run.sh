#!/usr/bin/env bash
# Builds every benchmark program (bench/bench_*.cpp) and runs each against the private MariaDB.
#   bench/run.sh [arguments passed to every benchmark]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

"$ROOT/scripts/db.sh" start
BENCH_BUILD="${GX_BENCH_BUILD_DIR:-$ROOT/build-bench}"
say "configuring $BENCH_BUILD"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
targets=()
for src in "$ROOT"/bench/bench_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
say "building ${targets[*]}"
cmake --build "$BENCH_BUILD" --target "${targets[@]}" -j2
status=0
for t in "${targets[@]}"; do
  say "$t"
  "$BENCH_BUILD/bench/$t" "$@" || status=1
done
exit $status
