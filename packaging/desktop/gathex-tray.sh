#!/bin/sh
# The receiving server as a tray program of the desktop user: its Server.ini and logs live in the
# user's own folder (the service's /etc/gathex/Server.ini is the service user's alone).
set -e
dir="${XDG_CONFIG_HOME:-$HOME/.config}/gathex"
mkdir -p "$dir/log"
chmod 700 "$dir"
if [ ! -e "$dir/Server.ini" ]; then
  umask 077
  sed "s|^etLog.Text=.*|etLog.Text=$dir/log|" /usr/share/gathex/Server.ini.example >"$dir/Server.ini"
fi
exec /opt/gathex/gathex --ini="$dir/Server.ini" "$@"
