#!/bin/sh
# The report tool keeps its config.ini (which may hold the second database's password) in a
# folder of its own per user; the report templates come from the installation.
set -e
home="${TABULON_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/tabulon}"
mkdir -p "$home"
chmod 700 "$home"
[ -e "$home/reports" ] || ln -s /usr/share/zund/install/reports "$home/reports"
TABULON_HOME="$home" exec /opt/tabulon/tabulon "$@"
