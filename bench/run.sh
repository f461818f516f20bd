#!/usr/bin/env bash
# Builds every benchmark program (each bench/*.cpp with a main()) in a Release build and runs
# each with its default settings against the private MariaDB.
#   bench/run.sh                 all of them
#   bench/run.sh NAME...         only these (for example: bench/run.sh bench_raw_insert)
# Programs that take settings are run by hand from $GX_BENCH_BUILD_DIR/bench/ (or their own
# script, such as bench/terminals_run.sh or bench/fault_run.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for src in "$ROOT"/bench/*.cpp; do
    grep -q 'int main(' "$src" && programs+=("$(basename "$src" .cpp)")
  done
fi

status=0
for p in "${programs[@]}"; do
  say "building $p"
  if ! cmake --build "$BENCH_BUILD" --target "$p" -j2; then
    say "$p: build failed"
    status=1
    continue
  fi
  say "$p"
  "$BENCH_BUILD/bench/$p" || { say "$p: exit status $?"; status=1; }
done
exit $status
