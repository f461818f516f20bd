# Sourced by the benchmark scripts: the private MariaDB started and the Release build of the
# benchmarks configured in $BENCH_BUILD ($GX_BENCH_BUILD_DIR, default build-bench/).
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
"$ROOT/scripts/db.sh" start
BENCH_BUILD="${GX_BENCH_BUILD_DIR:-$ROOT/build-bench}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
# Many-connection benchmarks need more open files; widgets draw off screen.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
export QT_QPA_PLATFORM=offscreen

# Builds one benchmark program and runs it in place of the script.
run_bench() {
  local target="$1"
  shift
  cmake --build "$BENCH_BUILD" --target "$target" -j2
  exec "$BENCH_BUILD/bench/$target" "$@"
}
