#!/bin/sh
# Starts the installer after checking that this computer has the packages
# the suite runs on; names the missing ones instead of letting the loader
# fail. Usage: sh install.sh [setup's arguments]
here=$(cd "$(dirname "$0")" && pwd)
packages=$(sed -n 's/^[ \t]*Packages[ \t]*=[ \t]*//p' "$here/setup.cfg" | tr -d '\r' | head -n 1)
missing=
if command -v dpkg-query >/dev/null 2>&1; then
  for p in $packages; do
    case $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) in
      *" installed") ;;
      *) missing="$missing $p" ;;
    esac
  done
fi
if [ -n "$missing" ]; then
  echo "Tessora needs these packages, which this computer lacks:$missing" >&2
  echo "Install them, then run this again:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
if [ ! -x "$here/setup" ]; then
  echo "$here/setup cannot be run here: the medium lost its execute permissions" >&2
  echo "(a copy onto a FAT stick?). Copy the medium into a folder of this computer" >&2
  echo "and run: chmod +x setup && ./setup" >&2
  exit 1
fi
exec "$here/setup" "$@"
