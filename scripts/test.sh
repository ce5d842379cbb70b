#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest.
# Exits non-zero when any test fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" -DTESSORA_BUILD_TESTS=ON
build=${TESSORA_BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
cd "$build"
ctest --output-on-failure -j "${TESSORA_TEST_JOBS:-$(nproc)}" --timeout 600
