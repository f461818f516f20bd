#!/usr/bin/env bash
# Builds and runs the RS-485 polling benchmark: one cycle over simulated devices against the bus
# timing floor.
#   bench/rs485_run.sh [devices] [cycles]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"
run_bench rs485_bench "$@"
