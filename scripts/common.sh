# Shared settings of the scripts; sourced, not run.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN_DIR="${GX_RUN_DIR:-$ROOT/.run}"
BUILD_DIR="${GX_BUILD_DIR:-$ROOT/build}"
export GX_DB_HOST="${GX_DB_HOST:-127.0.0.1}"
export GX_DB_PORT="${GX_DB_PORT:-3307}"
export GX_DB_USER="${GX_DB_USER:-root}"
# The system's documented database password; override with GX_DB_PASSWORD.
export GX_DB_PASSWORD="${GX_DB_PASSWORD:-quillnest}"
export GX_DB_NAME="${GX_DB_NAME:-Vistrel}"
DB_DIR="$RUN_DIR/mariadb"
DB_SOCKET="$DB_DIR/mysqld.sock"

say() { printf '==> %s\n' "$*"; }
