#!/usr/bin/env bash
# Builds gathex and the fault benchmark in the benchmark build and runs it: the server killed N
# times (SIGKILL) under simulated terminals, restarted each time.
#   bench/fault_run.sh [kills=10] [terminals=100] [messages/s=60] [seed]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"
run_bench fault_bench "$@"
