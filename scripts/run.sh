#!/usr/bin/env bash
# Installs what is needed, builds, prepares a work folder from the demo
# installation (only when none exists) and starts the main program on it;
# with --admin, the administration kit TessAdmin instead.
set -euo pipefail
admin=0
if [ "${1:-}" = "--admin" ]; then
  admin=1
fi
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build=${TESSORA_BUILD_DIR:-$here/build}
work=${TESSORA_WORK:-${XDG_DATA_HOME:-$HOME/.local/share}/tessora/work}
if [ ! -d "$work" ]; then
  mkdir -p "$(dirname "$work")"
  cp -r "$here/data/demo" "$work"
  echo "Created the work folder $work from the demo installation."
  # A year of dispensing, so the statistics have something to show.
  python3 "$here/data/tools/make_dispense_log.py" "$work" || echo "No demo dispense log was written."
else
  echo "Using the existing work folder $work."
fi
# The kit's folder inside the work folder (older work folders lack it).
if [ ! -d "$work/TessAdmin" ]; then
  cp -r "$here/data/demo/TessAdmin" "$work/TessAdmin"
fi
if [ ! -x "$build/bin/Tessora" ]; then
  echo "The main program is not built yet: set-up done, nothing to start."
  exit 0
fi
# The display controls are registered from the build at each start, so the
# registry always names the libraries of this build.
for lib in libovDeltaGauge.so libRowPanel40.so libovCurveView.so; do
  if [ -f "$build/bin/$lib" ]; then
    "$build/bin/regsvr" "$build/bin/$lib" || echo "The control $lib could not be registered."
  fi
done
# The TESSORA.INI beside the program names the work folder; keep it out of
# the build folder.
prog_ini="$(dirname "$work")/program/TESSORA.INI"
mkdir -p "$(dirname "$prog_ini")"
printf '[Directories]\r\nWork=%s/\r\n' "$work" > "$prog_ini"
export TESSORA_PROGRAM_INI="$prog_ini"
# The same for the kit, so that the kit the main program starts finds its
# folder too.
kit_ini="$(dirname "$work")/program/TessAdmin.ini"
printf '[Directories]\r\nWork=%s/TessAdmin/\r\n' "$work" > "$kit_ini"
export TESSADMIN_PROGRAM_INI="$kit_ini"
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
fi
if [ "$admin" = 1 ]; then
  exec "$build/bin/TessAdmin"
fi
exec "$build/bin/Tessora"
