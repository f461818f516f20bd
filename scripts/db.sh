#!/usr/bin/env bash
# The private MariaDB of this checkout: loopback only, its own port and data folder.
#   db.sh start   start it (once) and create the system's database from schema/
#   db.sh stop    stop it
#   db.sh status  say whether it answers
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

client() { mariadb --protocol=socket --socket="$DB_SOCKET" -uroot -p"$GX_DB_PASSWORD" "$@"; }
# A ping answers even when the password is refused, so log in for real.
answers() { client -e "select 1" >/dev/null 2>&1; }

# True when something already listens on the port (another program, or a server of ours that
# does not take our password).
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$GX_DB_PORT") 2>/dev/null; }

start() {
  mkdir -p "$DB_DIR"
  if answers; then
    say "private MariaDB already running on $GX_DB_HOST:$GX_DB_PORT"
  else
    if port_busy; then
      echo "Port $GX_DB_PORT is taken by another program; choose a free one with GX_DB_PORT." >&2
      exit 1
    fi
    # The marker is written only once the root password is set, so an interrupted first start
    # is finished on the next one.
    local marker="$DB_DIR/initialised"
    if [ ! -d "$DB_DIR/data/mysql" ]; then
      say "initialising the private MariaDB in $DB_DIR/data"
      rm -f "$marker"
      mariadb-install-db --user="$(id -un)" --datadir="$DB_DIR/data" \
        --auth-root-authentication-method=normal --skip-test-db >"$DB_DIR/install.log" 2>&1
    fi
    cat >"$DB_DIR/my.cnf" <<CNF
[mariadbd]
datadir=$DB_DIR/data
socket=$DB_SOCKET
pid-file=$DB_DIR/mysqld.pid
port=$GX_DB_PORT
bind-address=127.0.0.1
skip-name-resolve
log-error=$DB_DIR/error.log
character-set-server=cp1251
collation-server=cp1251_general_ci
# Thousands of terminals share pooled connections; leave room well above the default 151.
max_connections=3000
open_files_limit=65535
table_open_cache=4000
thread_cache_size=256
innodb_buffer_pool_size=512M
innodb_log_file_size=256M
max_allowed_packet=64M
CNF
    say "starting the private MariaDB on $GX_DB_HOST:$GX_DB_PORT"
    local asroot=()
    [ "$(id -u)" -eq 0 ] && asroot=(--user=root)
    nohup mariadbd --defaults-file="$DB_DIR/my.cnf" "${asroot[@]}" >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 1 150); do
      kill -0 "$pid" 2>/dev/null || break
      answers && break
      [ -f "$marker" ] || { mariadb --protocol=socket --socket="$DB_SOCKET" -uroot -e "select 1" >/dev/null 2>&1 && break; }
      sleep 0.2
    done
    if [ ! -f "$marker" ] && ! answers; then
      mariadb --protocol=socket --socket="$DB_SOCKET" -uroot <<SQL || true
ALTER USER 'root'@'localhost' IDENTIFIED BY '$GX_DB_PASSWORD';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$GX_DB_PASSWORD';
DROP USER IF EXISTS 'root'@'::1';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    fi
    answers || { echo "The private MariaDB did not start; see $DB_DIR/error.log" >&2; tail -5 "$DB_DIR/error.log" >&2; exit 1; }
    touch "$marker"
  fi
  client -e "CREATE DATABASE IF NOT EXISTS \`$GX_DB_NAME\` DEFAULT CHARSET cp1251"
  for f in "$ROOT"/schema/*.sql; do
    [ -e "$f" ] || continue
    client "$GX_DB_NAME" <"$f"
  done
  say "database '$GX_DB_NAME' ready: host $GX_DB_HOST port $GX_DB_PORT user $GX_DB_USER"
}

stop() {
  local pid
  pid="$(cat "$DB_DIR/mysqld.pid" 2>/dev/null || true)"
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    say "private MariaDB stopped"
  fi
}

case "${1:-start}" in
  start) start ;;
  stop) stop ;;
  status) if answers; then echo running; else echo stopped; exit 1; fi ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
