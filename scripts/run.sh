#!/usr/bin/env bash
# Installs what is needed, builds, prepares a work folder from the demo
# installation (only when none exists) and starts the main program on it;
# with --admin, the administration kit TessAdmin instead.
set -euo pipefail
admin=0
if [ "${1:-}" = "--admin" ]; then
  admin=1
  shift # the rest goes to the kit (/USER=CORVANE ...)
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
# Stand-ins of the dispensers' outside programs: each kind's settings point
# at the built stand-in at every start, so a kind is tried by switching its
# MACHINES.INI section on (docs/drivers-files.md).
if [ -x "$build/bin/WINTINT" ]; then
  mkdir -p "$work/WINTINT"
  ln -sf "$build/bin/WINTINT" "$work/WINTINT/WINTINT"
  printf '[Directories]\r\nWinTint=%s/WINTINT/\r\nLocal=%s/WINTINT/\r\n[Const]\r\nExe=WINTINT\r\n' \
    "$work" "$work" > "$work/WINTINT.INI"
  printf '[Sim]\r\nLocal=%s/WINTINT/\r\n' "$work" > "$work/WINTINT/SIM.INI"
fi
# A key of a TESSORA.INI section: replaced or added, the rest of the file
# kept.
set_ini_key() {
  local ini="$work/TESSORA.INI"
  if ! grep -q "^\[$1\]" "$ini" 2>/dev/null; then
    printf '\r\n[%s]\r\n%s=%s\r\n' "$1" "$2" "$3" >> "$ini"
  elif sed -n "/^\[$1\]/,/^\[/p" "$ini" | grep -q "^$2="; then
    sed -i "/^\[$1\]/,/^\[/ s|^$2=.*|$2=$3\r|" "$ini"
  else
    sed -i "/^\[$1\]/a $2=$3\r" "$ini"
  fi
}
set_ini_path() { set_ini_key "$1" Path "$2"; }
if [ -x "$build/bin/EDELSIM" ]; then
  mkdir -p "$work/EDEL"
  for name in SGAB EROGA AGITAZ RICIRC; do
    ln -sf "$build/bin/EDELSIM" "$work/EDEL/$name"
  done
  [ -f "$work/EDEL/SIM.INI" ] || printf '[Sim]\r\nCan=40\r\n' > "$work/EDEL/SIM.INI"
  set_ini_path EDEL "$work/EDEL/"
fi
if [ -x "$build/bin/GECSLAVE" ]; then
  mkdir -p "$work/GECSLAVE"
  ln -sf "$build/bin/GECSLAVE" "$work/GECSLAVE/GECSLAVE"
  set_ini_path GECSLAVE "$work/GECSLAVE/"
fi
if [ -x "$build/bin/HLD" ]; then
  mkdir -p "$work/LENTEQ/FLINK"
  ln -sf "$build/bin/HLD" "$work/LENTEQ/HLD"
  set_ini_path LENTEQ "$work/LENTEQ/"
  set_ini_key LENTEQ Module HLD
fi
if [ -x "$build/bin/ARCHIMEDE" ]; then
  mkdir -p "$work/ARCHIMEDE/APPDATA" "$work/ARCHIMEDE/EXCHANGE"
  ln -sf "$build/bin/ARCHIMEDE" "$work/ARCHIMEDE/ARCHIMEDE"
  ln -sf "$build/bin/HERO_MAIN" "$work/ARCHIMEDE/HERO_MAIN"
  printf '[Settings]\r\nExtPath=%s/ARCHIMEDE/EXCHANGE/\r\n' "$work" > "$work/ARCHIMEDE/APPDATA/NIT_CONFIG.INI"
  set_ini_key ARCHIMEDE InstallPath "$work/ARCHIMEDE/"
  # ARCHIMEDE for Archimede; HERO_MAIN tries the TintWise name.
  grep -q '^EXEName=' "$work/TESSORA.INI" || set_ini_key ARCHIMEDE EXEName ARCHIMEDE
fi
if [ -x "$build/bin/ColorTecmecDriver" ]; then
  mkdir -p "$work/TECMEC/EXCHANGE"
  ln -sf "$build/bin/ColorTecmecDriver" "$work/TECMEC/ColorTecmecDriver"
  printf '[Driver]\r\nBusyFile=%s\r\nNomeFile=%s\r\nSuppliedFormula=%s\r\n' "$work/TECMEC/EXCHANGE/BUSY.TXT" \
    "$work/TECMEC/EXCHANGE/FORMULA.TXT" "$work/TECMEC/EXCHANGE/SUPPLIEDFORMULA.TXT" > "$work/TECMEC/MACC.INI"
  set_ini_path TECMEC "$work/TECMEC/"
  set_ini_key TECMEC Module ColorTecmecDriver
fi
# The maker libraries' and the Speedy3 program's stand-ins: COROB and FLUID
# load the built simulator libraries by absolute path, SPEEDY3 starts the
# built server in its folder (docs/machines.md).
if [ -f "$build/bin/libwdsp32sim.so" ]; then
  mkdir -p "$work/COROB"
  set_ini_key COROB Library "$build/bin/libwdsp32sim.so"
  [ -f "$work/COROB/SIM.INI" ] || printf '[Sim]\r\nCaps=10\r\nCan=1\r\nReady=1\r\n' > "$work/COROB/SIM.INI"
  export WDSP32SIM_INI="$work/COROB/SIM.INI" WDSP32SIM_LOG="$work/COROB/RECEIVED.LOG"
fi
if [ -f "$build/bin/libfluid32sim.so" ]; then
  mkdir -p "$work/FLUID"
  set_ini_key FLUID Library "$build/bin/libfluid32sim.so"
  [ -f "$work/FLUID/SIM.INI" ] || printf '[Sim]\r\nBucket=1\r\n' > "$work/FLUID/SIM.INI"
  export FLUID32SIM_INI="$work/FLUID/SIM.INI" FLUID32SIM_LOG="$work/FLUID/RECEIVED.LOG"
fi
if [ -x "$build/bin/SPEEDY3" ]; then
  mkdir -p "$work/SPEEDY3"
  ln -sf "$build/bin/SPEEDY3" "$work/SPEEDY3/SPEEDY3"
  [ -f "$work/SPEEDY3/SIM.INI" ] || printf '[Sim]\r\nBusy=2000\r\nCan=1\r\nFactor=0.1\r\n' > "$work/SPEEDY3/SIM.INI"
  set_ini_key Directories Speedy3 "$work/SPEEDY3/"
fi
if [ -x "$build/bin/sim_gecodosa" ]; then
  mkdir -p "$work/GECOTCP"
  ln -sf "$build/bin/sim_gecodosa" "$work/GECOTCP/GeCoDosaTcp"
  if [ ! -f "$work/GECOTCP/SIM.INI" ]; then
    {
      printf '[Sim]\r\nFileFormula=%s\r\nFileLog=%s\r\nUnit=1\r\n[Canisters]\r\n' \
        "$work/GECOTCP/Formula.gec" "$work/GECOTCP/LogGeco.gec"
      n=1
      for c in TW BK YO RO BO HY YB OR RN MG VI BU BL GR GO UM; do
        printf '%d=%s;1.5;2;0.2\r\n' "$n" "$c"
        n=$((n + 1))
      done
    } > "$work/GECOTCP/SIM.INI"
  fi
  set_ini_key GECOTCP Directory "$work/GECOTCP/"
  set_ini_key GECOTCP Exe GeCoDosaTcp
  set_ini_key GECOTCP FileFormula "$work/GECOTCP/Formula.gec"
  set_ini_key GECOTCP FileLog "$work/GECOTCP/LogGeco.gec"
fi
if [ -f "$build/bin/libnitsim.so" ]; then
  mkdir -p "$work/nit"
  ln -sf "$build/bin/libnitsim.so" "$work/nit/NIT_ProtocolloSeriale.dll"
  [ -f "$work/nit/NITSIM.INI" ] || printf '[Sim]\r\nRecover=0\r\n' > "$work/nit/NITSIM.INI"
  set_ini_key NIT Dll "$work/nit/NIT_ProtocolloSeriale.dll"
  set_ini_key NIT DataPath "$work/nit/"
fi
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
  exec "$build/bin/TessAdmin" "$@"
fi
exec "$build/bin/Tessora"
