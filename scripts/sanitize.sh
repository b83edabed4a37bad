#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or $BUILD_DIR) and
# runs the tests there; extra arguments go to ctest (for example `-R '^app\.bridge'`). With
# `--engine` first, only the engine, its program and its three test suites are built and only the
# engine tests run (what scripts/test.sh runs in CI); without it, everything is built and the whole
# suite of the engine and the application runs, which takes far longer than the normal suite.
# The code is built at -O1 with line tables only (SANITIZE_FLAGS overrides): the sanitizers' own
# advice, enough for file and line in every report, and far cheaper to compile than -O2 -g; the code
# stops at its first undefined-behaviour report (-fno-sanitize-recover, CMakeLists.txt). The
# test programs' own code is compiled at -O0 there (cmake/VelmarTests.cmake). The
# sanitized run of the command-line suite is a representative set, and the memory test whose
# check is compiled out under AddressSanitizer, the restoration quality measurements and the
# loudness targets over whole songs are left out (all listed in engine/tests/CMakeLists.txt).
# scripts/test.sh runs the app's model, settings, headphones and document suites sanitized in the
# normal build (their `app.*.asan.*` copies, app/tests/CMakeLists.txt); this script without
# `--engine` builds and runs every suite of the engine and the application instrumented, then
# (with no ctest arguments) builds the ThreadSanitizer programs in the normal build (build/, or $TSAN_BUILD_DIR: ThreadSanitizer
# cannot share a program with AddressSanitizer) and runs them there.
# Every entry's TIMEOUT, and the application test programs' own limit for a stuck test (90 s,
# app/tests/support/hang_watchdog.cpp), are TEST_TIMEOUT_SCALE (default 10) times their normal
# ones in this build: the instrumented programs run about five times slower, and twice that on a
# machine whose every core is shared (the gallery's second shard took 195 s at a load of 17 and
# over 650 s at 38, against its normal limit of 120 s); a hang still ends at the scaled limit.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-asan}"
JOBS="${JOBS:-$(nproc)}"
ENGINE_ONLY=0
if [ "${1:-}" = "--engine" ]; then
  ENGINE_ONLY=1
  shift
fi
"$ROOT/scripts/install-deps.sh"
TEST_TIMEOUT_SCALE="${TEST_TIMEOUT_SCALE:-10}"
engine_targets=()
if [ "$ENGINE_ONLY" = 1 ]; then
  engine_targets=(--target velmar-engine velmar-demo-song velmar_unit_tests velmar_reference_tests velmar_cli_tests)
fi
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" BUILD_TYPE=Release "$ROOT/scripts/build.sh" \
  -DCMAKE_CXX_FLAGS_RELEASE="${SANITIZE_FLAGS:--O1 -g1} -DNDEBUG" -DVELMAR_SANITIZE=ON \
  -DVELMAR_BUILD_BENCH=OFF -DVELMAR_TEST_TIMEOUT_SCALE="$TEST_TIMEOUT_SCALE" "${engine_targets[@]}"
# Every report fails the run. A memory error or leak is also written to a file, so that one in a
# child program (the engine run by a command-line test, which may expect a failing exit) cannot
# pass unseen; undefined behaviour stops the program with exit code 86, which no program here
# uses (GCC's runtime writes that report to standard error only).
REPORTS="$BUILD_DIR/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# strict_string_checks holds for every program; the system keyboard library's bounded name
# copies, which it misreads, are left out by app/tests/support/asan.supp.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}:suppressions=$ROOT/app/tests/support/asan.supp:log_path=$REPORTS/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:exitcode=86"
# Leaks inside system libraries that the engine cannot free are listed there.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/engine/fuzz/lsan.supp:print_suppressions=0}"
export VELMAR_TEST_HANG_SEC="${VELMAR_TEST_HANG_SEC:-$((90 * TEST_TIMEOUT_SCALE))}"
cd "$BUILD_DIR"
status=0
if [ "$ENGINE_ONLY" = 1 ]; then
  # The application's suites are not built here: only the engine's entries run.
  ctest --output-on-failure -j "$JOBS" --timeout 1800 -R '^engine\.' "$@" || status=$?
else
  # Left out here, run by the normal build: the real-time recording through a sound server of a
  # song played before any export (app.shell.sound_server_playback_first). Its level then comes
  # from the live chain's own loudness estimate, which the instrumented program settles seconds
  # later than the normal one (its recording sat 0.99 LU off at 3 s and within 0.05 LU from 6 s,
  # where the check holds every second from 3 s): a measure of the build's speed, not of the
  # program. What it plays is the code the other playback and shell entries run here, the
  # recording after an export among them. A -E of the caller's replaces this one.
  ctest --output-on-failure -j "$JOBS" --timeout 1800 -E '^app\.shell\.sound_server_playback_first$' "$@" || status=$?
fi
"$ROOT/scripts/check-sanitizer-reports.sh" "$REPORTS" || status=1
# The whole run only: a run of chosen entries (arguments) stops here.
if [ "$ENGINE_ONLY" = 0 ] && [ $# = 0 ]; then
  TSAN_BUILD_DIR="${TSAN_BUILD_DIR:-$ROOT/build}"
  BUILD_DIR="$TSAN_BUILD_DIR" JOBS="$JOBS" "$ROOT/scripts/build.sh" --target velmar_tsan_programs
  # Their options (halt_on_error, the suppressions) are set on each entry.
  (cd "$TSAN_BUILD_DIR" && ctest --output-on-failure -j "$JOBS" -R '\.tsan\.') || status=$?
fi
exit "$status"
