#!/bin/sh
# Starts the installer after checking that this computer has the packages
# the suite runs on; names the missing ones instead of letting the loader
# fail. Usage: sh install.sh [setup's arguments]; ends with setup's code.
here=$(cd "$(dirname "$0")" && pwd)
# Root would install into root's own home, for nobody who works with the
# program; said here, before anything needs a display or a package.
if [ "$(id -u)" = 0 ]; then
  echo "Setup installs Tessora for the user who runs it: its programs, menu entries and settings go into that user's home." >&2
  echo "Run setup as the shop's user, without sudo and not as root." >&2
  exit 1
fi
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
  echo "and run: chmod +x setup && sh install.sh" >&2
  exit 1
fi
exec "$here/setup" "$@"
