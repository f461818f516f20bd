#!/usr/bin/env bash
# Builds and runs the terminal-server benchmark; thousands of sockets need a higher open-files limit.
#   bench/terminals_run.sh [terminals] [events/s] [seconds] [terminals per db connection]
#                          [event writers: 0 one per core, -1 none] [look-up connection ceiling]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"
run_bench terminals_bench "$@"
