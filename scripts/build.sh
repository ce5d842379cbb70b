#!/usr/bin/env bash
# Configures and builds the suite into ./build (or $TESSORA_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSORA_BUILD_DIR:-$here/build}
jobs=${TESSORA_JOBS:-$(nproc)}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
  cmake "$build" "$@" >/dev/null
fi
cmake --build "$build" -j "$jobs"
