#!/usr/bin/env bash
# Backup and restore of the station database with the MariaDB client tools.
#   station-backup.sh dump    [FILE]   consistent dump (one transaction, no lock on the tables the
#                                      server writes), gzip-compressed; default FILE:
#                                      <GX_BACKUP_DIR>/<database>-<date>-<time>.sql.gz
#   station-backup.sh restore FILE     creates the database again from a dump (drops it first)
# Connection: GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD, GX_DB_NAME when set; otherwise
# the client's own option files (e.g. /root/.my.cnf). GX_BACKUP_DIR defaults to /var/backups/zund.
set -euo pipefail
umask 077

db="${GX_DB_NAME:-Vistrel}"
conn=()
[ -n "${GX_DB_HOST:-}" ] && conn+=(--host="$GX_DB_HOST")
[ -n "${GX_DB_PORT:-}" ] && conn+=(--port="$GX_DB_PORT")
[ -n "${GX_DB_USER:-}" ] && conn+=(--user="$GX_DB_USER")
# The password goes through the environment the client reads, not the command line.
[ -n "${GX_DB_PASSWORD:-}" ] && export MYSQL_PWD="$GX_DB_PASSWORD"

die() { echo "station-backup: $*" >&2; exit 1; }
case "$db" in (*[!A-Za-z0-9_]*|"") die "unusable database name: $db";; esac

case "${1:-}" in
  dump)
    dir="${GX_BACKUP_DIR:-/var/backups/zund}"
    file="${2:-$dir/$db-$(date +%Y%m%d-%H%M%S).sql.gz}"
    mkdir -p "$(dirname "$file")"
    # --single-transaction: a consistent picture while the server goes on writing (InnoDB).
    mariadb-dump "${conn[@]}" --single-transaction --quick --routines --triggers --events \
      --hex-blob --default-character-set=utf8mb4 --databases "$db" | gzip -c >"$file.part"
    mv "$file.part" "$file"
    echo "$file"
    ;;
  restore)
    file="${2:-}"
    [ -f "$file" ] || die "no dump file: $file"
    gzip -t "$file" || die "damaged dump file: $file"
    mariadb "${conn[@]}" -e "DROP DATABASE IF EXISTS \`$db\`"
    gunzip -c "$file" | mariadb "${conn[@]}" --default-character-set=utf8mb4
    echo "restored $db from $file"
    ;;
  *)
    echo "usage: station-backup.sh dump [FILE] | restore FILE" >&2
    exit 2
    ;;
esac
