#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, ASan, UBSan, coverage) into
# ./build-fuzz (or $TESSORA_FUZZ_BUILD_DIR) and, given a target, runs it.
#   scripts/fuzz.sh                      build every target
#   scripts/fuzz.sh --configure-only     configure the build folder, build nothing
#   scripts/fuzz.sh NAME [SECONDS] [libFuzzer options...]
# The run keeps what it learns in build-fuzz/corpus/NAME and reads the seeds
# and the saved inputs of fuzz/corpus/NAME; a finding is written to
# build-fuzz/findings/NAME/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSORA_FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=${TESSORA_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# The sanitizer runtime as a shared library, so that our own shared
# libraries (linked with --no-undefined) find its symbols.
cxx=${TESSORA_FUZZ_CXX:-clang++}
rt=$(dirname "$("$cxx" -print-file-name=libclang_rt.asan-x86_64.so)")
link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$rt"
# A folder whose configure was cut short has a cache but no build files.
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  CC=${TESSORA_FUZZ_CC:-clang} CXX=$cxx cmake -S "$here" -B "$build" "${gen[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORA_FUZZ=ON -DTESSORA_BUILD_TESTS=OFF -DTESSORA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link"
fi
[ "${1:-}" = --configure-only ] && exit 0
# Several runs side by side: build once, then TESSORA_FUZZ_NO_BUILD=1.
[ "${TESSORA_FUZZ_NO_BUILD:-0}" = 1 ] || cmake --build "$build" -j "$jobs" --target fuzz_all
[ $# -eq 0 ] && exit 0

name=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
program=$build/fuzz/fuzz_$name
[ -x "$program" ] || { echo "no fuzz target $name" >&2; exit 2; }
work=$build/corpus/$name
seeds=$build/seeds/$name
mkdir -p "$work" "$seeds" "$build/findings/$name"
# libFuzzer takes folders: the seeds of the target are copied into one.
while IFS= read -r seed; do
  [ -n "$seed" ] || continue
  if [ -d "$seed" ]; then cp -r "$seed"/. "$seeds"/; else cp "$seed" "$seeds"/; fi
done < "$build/fuzz/$name.seeds"
# libFuzzer brings libstdc++ in ahead of the shared ASan runtime; it defines
# no allocation function, so the order does not matter.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/sanitizers/lsan.supp}
export QT_QPA_PLATFORM=offscreen TESSORA_SOURCE_DIR=$here
# Targets that write their input as files (settings, profiles, packages)
# run on a memory file system: on a disk every sync costs milliseconds.
if [ -z "${TESSORA_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TESSORA_FUZZ_TMPDIR=/dev/shm
fi
[ -n "${TESSORA_FUZZ_TMPDIR:-}" ] && export TMPDIR=$TESSORA_FUZZ_TMPDIR
exec "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
  -timeout=10 -rss_limit_mb=2048 "$@" "$work" "$here/fuzz/corpus/$name" "$seeds"
