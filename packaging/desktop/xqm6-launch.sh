#!/bin/sh
# The operator console keeps its Config.ini, table layouts and error screenshots in a folder of
# its own per user; the shared files (table definitions, pictures, update scripts) come from the
# installation and are linked in, so an upgrade brings new ones.
set -e
home="${XQM6_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/xqm6}"
data=/usr/share/zund/install
mkdir -p "$home" "$home/exceptions"
chmod 700 "$home"
for d in bmp0 bmp1 bmp2 lib sounds UpdateScript reports; do
  [ -e "$home/$d" ] || ln -s "$data/$d" "$home/$d"
done
# Table definition files are the operator's to rearrange: copied once, kept after.
if [ ! -d "$home/options" ]; then cp -r "$data/options" "$home/options"; fi
XQM6_HOME="$home" exec /opt/xqm6/xqm6 "$@"
