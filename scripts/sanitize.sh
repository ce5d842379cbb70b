#!/usr/bin/env bash
# The sanitizer pass: the unit tests and the fuzz replays built with
# -fsanitize=address,undefined into ./build-san (or $TESSORA_SAN_BUILD_DIR)
# and run; any report fails the test it comes from. Only the test programs
# (and the programs they start) are built. Reports that come from inside
# third-party libraries are suppressed by scripts/sanitizers/*.supp, which
# name those libraries only.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
san=${TESSORA_SAN_BUILD_DIR:-$here/build-san}
jobs=${TESSORA_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# clang compiles the instrumented build about twice as fast as gcc. Its
# sanitizer runtime is linked as a shared library, so that our own shared
# libraries (linked with --no-undefined) find its symbols.
cc=${TESSORA_SAN_CC:-clang}
cxx=${TESSORA_SAN_CXX:-clang++}
rt=$(dirname "$("$cxx" -print-file-name=libclang_rt.asan-x86_64.so)")
link="$flags -shared-libsan -Wl,-rpath,$rt"
if [ ! -f "$san/CMakeCache.txt" ]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  # -O1 keeps the instrumented build and its runs quick enough for CI; line
  # tables (-g1) are all a report's stack needs.
  CC=$cc CXX=$cxx cmake -S "$here" -B "$san" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
    -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DTESSORA_BUILD_TESTS=ON -DTESSORA_BUILD_BENCH=OFF -DTESSORA_OPTIMIZE_TEST_CODE=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$link" \
    -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link"
fi
# The test programs of the sanitizer pass. The shell tests host QtWebEngine,
# whose own code stops ASan with a new-delete-type-mismatch that cannot be
# suppressed by library: they run in the plain pass only.
tests=(platform_tests chroma_tests core_tests machines_tests machine_device_tests instrlink_tests
  matchcalc_math_tests matchcalc_tinvar_tests matchcalc_tests controls_tests etiq_tests e2e_tests measure_tests)
# A target's name ends at a blank or at the end of its line.
replays=$(cd "$here/fuzz" && sed -n 's/^ *tessora_fuzz_target(\([a-z0-9]*\)\( .*\)\{0,1\}$/replay_\1/p' CMakeLists.txt)
targets=("${tests[@]}" $replays)
cmake --build "$san" -j "$jobs" --target "${targets[@]}"

supp=$here/scripts/sanitizers
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
# Instrumented programs run several times slower: the tests' wait bounds
# stretch by this factor (docs/e2e.md), and further when more tests run at
# once than there are processors. A value already set is kept.
test_jobs=${TESSORA_TEST_JOBS:-$(nproc)}
if [ -z "${TESSORA_TEST_TIME_SCALE:-}" ]; then
  scale=4
  [ "$test_jobs" -gt "$(nproc)" ] && scale=$(((4 * test_jobs + $(nproc) - 1) / $(nproc)))
  export TESSORA_TEST_TIME_SCALE=$scale
fi
# CTest names each test "<program>.<suite>.<test>".
regex="^(($(IFS='|'; echo "${tests[*]}"))\\..*|fuzz_replay_.*)\$"
cd "$san"
ctest --output-on-failure -j "$test_jobs" --timeout 900 -R "$regex"
