#!/usr/bin/env bash
# The main job: packages, build, the private MariaDB with the system's database, then the
# receiving server on it (headless when there is no display).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/db.sh" start
if [ "${GX_DEMO:-1}" != 0 ]; then
  say "demo objects 1-3 (terminal password \"demo\"); GX_DEMO=0 leaves them out"
  mariadb --protocol=socket --socket="$DB_SOCKET" -uroot -p"$GX_DB_PASSWORD" "$GX_DB_NAME" \
    <"$ROOT/scripts/demo/demo-data.sql"
fi
if [ -x "$BUILD_DIR/gathex/app/gathex" ]; then
  exec "$ROOT/scripts/run-gathex.sh" "$@"
fi
say "the receiving server is not part of this build yet; the database is ready:"
say "  mariadb -h $GX_DB_HOST -P $GX_DB_PORT -u $GX_DB_USER -p$GX_DB_PASSWORD $GX_DB_NAME"
