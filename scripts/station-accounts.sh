#!/usr/bin/env bash
# Creates (or re-passwords) the per-program database accounts and the console's roles from
# schema/accounts/accounts.sql (installed: /usr/share/zund/accounts/accounts.sql).
#   GX_GATHEX_PASSWORD=... GX_BRIDGELL_PASSWORD=... station-accounts.sh [HOST]
# HOST: where the programs connect from, as MariaDB sees it (default localhost; '%' for any).
# Passwords not given are made up and printed once. The administrator's connection: GX_DB_HOST,
# GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD, or the client's option files; GX_DB_NAME the database.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sql="$here/../schema/accounts/accounts.sql"
[ -f "$sql" ] || sql=/usr/share/zund/accounts/accounts.sql

db="${GX_DB_NAME:-Vistrel}"
host="${1:-localhost}"
case "$db" in (*[!A-Za-z0-9_]*|"") echo "unusable database name: $db" >&2; exit 2;; esac
case "$host" in (*[!A-Za-z0-9_.%-]*|"") echo "unusable host: $host" >&2; exit 2;; esac

newpass() { head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }
made=()
gathex_pw="${GX_GATHEX_PASSWORD:-}"; [ -n "$gathex_pw" ] || { gathex_pw="$(newpass)"; made+=("gathex: $gathex_pw"); }
bridgell_pw="${GX_BRIDGELL_PASSWORD:-}"; [ -n "$bridgell_pw" ] || { bridgell_pw="$(newpass)"; made+=("bridgell: $bridgell_pw"); }

# A password is an SQL string literal here: backslash and quote are escaped, so no password can
# change what the statements do.
quote() { local s="${1//\\/\\\\}"; s="${s//\'/\\\'}"; printf '%s' "$s"; }
# Replacement text for sed: its own special characters escaped.
sedtext() { printf '%s' "$1" | sed -e 's/[\/&|]/\\&/g'; }

conn=()
[ -n "${GX_DB_HOST:-}" ] && conn+=(--host="$GX_DB_HOST")
[ -n "${GX_DB_PORT:-}" ] && conn+=(--port="$GX_DB_PORT")
[ -n "${GX_DB_USER:-}" ] && conn+=(--user="$GX_DB_USER")
[ -n "${GX_DB_PASSWORD:-}" ] && export MYSQL_PWD="$GX_DB_PASSWORD"

sed -e "s|@DB@|$db|g" -e "s|@HOST@|$host|g" \
    -e "s|@GATHEX_PASSWORD@|$(sedtext "$(quote "$gathex_pw")")|g" \
    -e "s|@BRIDGELL_PASSWORD@|$(sedtext "$(quote "$bridgell_pw")")|g" "$sql" |
  mariadb "${conn[@]}"
echo "accounts of $db ready (host $host): gathex, bridgell; roles zund_operator, zund_admin, zund_report"
for m in "${made[@]}"; do echo "new password of $m"; done
