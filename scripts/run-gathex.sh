#!/usr/bin/env bash
# Runs the receiving server on the private database.
#   run-gathex.sh [--ini <run folder or Server.ini>] [--headless] [other gathex arguments]
# Server.ini: beside the program, or in the run folder given by --ini or GX_GATHEX_RUN_DIR.
# When it does not exist yet it is written, pointing at the private database (GX_DB_*).
# Headless when there is no display. Ctrl-C or SIGTERM shut the server down in order.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

GATHEX="${GX_GATHEX_BIN:-$BUILD_DIR/gathex/app/gathex}"
[ -x "$GATHEX" ] || { echo "gathex is not built: $GATHEX" >&2; exit 1; }

ini_arg="${GX_GATHEX_RUN_DIR:-}"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ini) ini_arg="$2"; shift 2 ;;
    --ini=*) ini_arg="${1#--ini=}"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ -z "$ini_arg" ]; then
  ini="$(dirname "$GATHEX")/Server.ini"
elif [ -d "$ini_arg" ] || [[ "$ini_arg" != *.ini ]]; then
  mkdir -p "$ini_arg"
  ini="$(cd "$ini_arg" && pwd)/Server.ini"
else
  mkdir -p "$(dirname "$ini_arg")"
  ini="$(cd "$(dirname "$ini_arg")" && pwd)/$(basename "$ini_arg")"
fi
run_dir="$(dirname "$ini")"

if [ ! -e "$ini" ]; then
  say "writing $ini for the database $GX_DB_NAME on $GX_DB_HOST:$GX_DB_PORT"
  mkdir -p "$run_dir/log"
  umask 077
  cat >"$ini" <<INI
[Global]
WriteLogs=1
CheckRunApp=1
ServerMode=0
[form_Setup]
etMServer.Text=$GX_DB_HOST
cb_MySQLPort.Text=$GX_DB_PORT
etMDB.Text=$GX_DB_NAME
etMUser.Text=$GX_DB_USER
etMPswd.Text=$GX_DB_PASSWORD
etLog.Text=$run_dir/log
[Vistrel5]
EnableCOM.Checked=1
DefaultPort.Text=${GX_VISTREL5_PORT:-3057}
INI
  chmod 600 "$ini"
fi

headless=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  headless=(--headless)
fi
say "starting gathex (${headless[*]:-desktop}) with $ini; logs under $run_dir/log"
export GX_RUNTIME_DIR="${GX_RUNTIME_DIR:-$RUN_DIR}"
exec "$GATHEX" "${headless[@]}" "--ini=$ini" "${args[@]}"
