#!/usr/bin/env bash
# Runs the fuzz targets (tests/fuzz/) for longer than the tests do, each on a copy of its corpus,
# and prints per target the inputs tried, the crashes and time-outs found and where their inputs
# were written. A finding does not end the run: libFuzzer's fork mode goes on after it.
#   bench/fuzz.sh                        every target, 60 s each
#   bench/fuzz.sh NAME...                only these (for example: bench/fuzz.sh fuzz_inifile)
#   GX_FUZZ_SECONDS=600 bench/fuzz.sh    longer
# Replay a finding with: $GX_BUILD_DIR/tests/fuzz/project/NAME FILE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

SECONDS_EACH="${GX_FUZZ_SECONDS:-60}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
say "configuring $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
say "building the fuzz targets"
cmake --build "$BUILD_DIR" --target gx_fuzz -j2 >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
    grep -q 'LLVMFuzzerTestOneInput' "$src" && targets+=("$(basename "$src" .cpp)")
  done
fi

RUN="$BUILD_DIR/fuzz-runs/$(date +%Y%m%d-%H%M%S)"
export UBSAN_OPTIONS="print_stacktrace=1"
status=0
for t in "${targets[@]}"; do
  program="$BUILD_DIR/tests/fuzz/project/$t"
  if [ ! -x "$program" ] || [ ! -d "$ROOT/tests/fuzz/corpus/$t" ]; then
    say "$t: no such fuzz target"
    status=1
    continue
  fi
  work="$RUN/$t"
  mkdir -p "$work/corpus" "$work/findings"
  cp -r "$ROOT/tests/fuzz/corpus/$t/." "$work/corpus/"
  say "$t: ${SECONDS_EACH} s"
  "$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log.txt" 2>&1 || true
  # The parent's last status line: "#EXECS: cov: ... oom/timeout/crash: O/T/C time: ...".
  last=$(grep -E '^#[0-9]+: cov:' "$work/log.txt" | tail -n 1 || true)
  execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
  crashes=$(find "$work/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
  hangs=$(find "$work/findings" -type f \( -name 'timeout-*' -o -name 'slow-unit-*' \) | wc -l)
  printf '%-18s inputs tried: %-10s crashes: %-3s hangs/time-outs: %-3s' "$t" "${execs:-?}" "$crashes" "$hangs"
  if [ "$crashes" -gt 0 ] || [ "$hangs" -gt 0 ]; then
    printf ' findings: %s\n' "$work/findings"
    status=1
  else
    printf '\n'
  fi
done
say "logs and corpora in $RUN"
exit $status
