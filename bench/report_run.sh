#!/usr/bin/env bash
# Builds and runs the report benchmark: "Events of a period" to PDF against its bare query and
# fetch, with peak memory, for a quarter, half and all of an archive of N rows.
#   bench/report_run.sh [archive rows, default 100000]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/benchbuild.sh"
run_bench report_bench "$@"
