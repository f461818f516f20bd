#!/usr/bin/env bash
# Starts the operator console against the private MariaDB: builds xqm6 when needed, starts the
# database (scripts/db.sh start) and points the console's Config.ini at it.
#   GX_CONSOLE_DIR   folder the console runs in (default: .run/console); its Config.ini is kept
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ ! -x "$BUILD_DIR/xqm6/app/xqm6" ] || [ -n "$(find "$ROOT/xqm6" "$ROOT/install" -newer "$BUILD_DIR/xqm6/app/xqm6" -type f 2>/dev/null | head -1)" ]; then
  say "building the console"
  [ -f "$BUILD_DIR/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
  cmake --build "$BUILD_DIR" --target xqm6 -j2
fi
"$ROOT/scripts/db.sh" start

CONSOLE_DIR="${GX_CONSOLE_DIR:-$RUN_DIR/console}"
mkdir -p "$CONSOLE_DIR"
# The program reads its files (options, pictures, scripts) from the folder it runs in. Table
# definitions the operator has rearranged are kept; the update scripts follow the build.
for d in options bmp0 bmp1 bmp2 lib sounds; do
  mkdir -p "$CONSOLE_DIR/$d"
  cp -rn "$BUILD_DIR/xqm6/app/$d/." "$CONSOLE_DIR/$d/"
done
mkdir -p "$CONSOLE_DIR/UpdateScript"
cp -r "$BUILD_DIR/xqm6/app/UpdateScript/." "$CONSOLE_DIR/UpdateScript/"
if [ ! -f "$CONSOLE_DIR/Config.ini" ]; then
  umask 077
  cat >"$CONSOLE_DIR/Config.ini" <<INI
[Login]
XqmUserName=root
UserName_mysql=$GX_DB_USER
server=$GX_DB_HOST
Port=$GX_DB_PORT
Name=$GX_DB_NAME
Pass=$GX_DB_PASSWORD
INI
fi
say "console folder: $CONSOLE_DIR (log in as root / quillnest)"
XQM6_HOME="$CONSOLE_DIR" exec "$BUILD_DIR/xqm6/app/xqm6" "$@"
