#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest,
# then runs the sanitizer pass: the tests built again with
# -fsanitize=address,undefined in a second build folder and run with reports
# from third-party libraries suppressed (scripts/sanitizers/).
# Exits non-zero when any test fails. TESSORA_SANITIZE=0 skips the second pass.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
# CI builds from a clean clone with a cold compiler cache and reads no core
# file: there the test build goes without debug information, and the test
# programs' own sources unoptimized (the product code stays optimized).
debug=ON optimize=ON
[ -n "${CI:-}" ] && debug=OFF optimize=OFF
bash "$here/scripts/build.sh" -DTESSORA_BUILD_TESTS=ON -DTESSORA_DEBUG_INFO="${TESSORA_DEBUG_INFO:-$debug}" \
  -DTESSORA_OPTIMIZE_TEST_CODE="${TESSORA_OPTIMIZE_TEST_CODE:-$optimize}"
build=${TESSORA_BUILD_DIR:-$here/build}

# The fuzz build must configure from an empty folder; its campaigns run by hand.
fuzzcfg=$(mktemp -d)
if ! TESSORA_FUZZ_BUILD_DIR=$fuzzcfg bash "$here/scripts/fuzz.sh" --configure-only >"$fuzzcfg.log" 2>&1; then
  cat "$fuzzcfg.log" >&2
  echo "test: the fuzz build does not configure from an empty folder" >&2
  rm -rf "$fuzzcfg" "$fuzzcfg.log"
  exit 1
fi
rm -rf "$fuzzcfg" "$fuzzcfg.log"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
# The end-to-end tests of the web pages count as two processors each and
# mostly wait on their programs: with fewer than four processors, four
# slots let two of them run side by side.
cores=$(nproc)
jobs=${TESSORA_TEST_JOBS:-$((cores < 4 ? 4 : cores))}
# More tests at once than processors: every wait of the tests gets longer
# bounds (TESSORA_TEST_TIME_SCALE, a factor; docs/e2e.md), twice the share
# of tests per processor, rounded up. A value already set is kept.
if [ -z "${TESSORA_TEST_TIME_SCALE:-}" ] && [ "$jobs" -gt "$(nproc)" ]; then
  export TESSORA_TEST_TIME_SCALE=$(((2 * jobs + $(nproc) - 1) / $(nproc)))
fi
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

[ "${TESSORA_SANITIZE:-1}" = 0 ] && exit 0
bash "$here/scripts/sanitize.sh"
