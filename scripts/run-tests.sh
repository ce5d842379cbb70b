#!/usr/bin/env bash
# Runs one test program of ./build (or $TESSORA_BUILD_DIR) whole, as one
# process, with the environment its CTest entries set:
#   bash scripts/run-tests.sh machines_tests [--gtest_filter=...]
# Without a program it lists the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSORA_BUILD_DIR:-$here/build}
if [ $# -eq 0 ]; then
  ls "$build/tests" | grep '_tests$'
  exit 0
fi
program=$1
shift
env_file=$build/tests/environment
if [ ! -f "$env_file" ]; then
  echo "no $env_file: configure with -DTESSORA_BUILD_TESTS=ON first" >&2
  exit 2
fi
while IFS= read -r line; do
  [ -n "$line" ] && export "$line"
done <"$env_file"
exec "$build/tests/$program" "$@"
