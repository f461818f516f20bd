#!/usr/bin/env bash
# Builds and runs the DC-09 receiver benchmark (beside Vistrel-5 terminals); thousands of
# sockets need a higher open-files limit.
#   bench/dc09_run.sh [panels] [seconds] [steady events/s] [panels per db connection]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"
run_bench dc09_bench "$@"
