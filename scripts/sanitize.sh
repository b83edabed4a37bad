#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or $BUILD_DIR) and
# runs the tests there; extra arguments go to ctest (for example `-R '^app\.bridge'`). With
# `--engine` first, only the engine and its three test suites are built and only the engine
# tests run (the size of a CI sanitizer job); without it, everything is built and the whole
# suite runs, which takes far longer than the normal suite.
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
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVELMAR_SANITIZE=ON \
  -DVELMAR_BUILD_BENCH=OFF >/dev/null
if [ "$ENGINE_ONLY" = 1 ]; then
  cmake --build "$BUILD_DIR" -j "$JOBS" --target velmar-engine velmar-demo-song velmar_unit_tests \
    velmar_reference_tests velmar_cli_tests
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
# Every report fails the run: undefined behaviour stops the program like a memory error does.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks inside system libraries that the engine cannot free are listed there.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/engine/fuzz/lsan.supp:print_suppressions=0}"
cd "$BUILD_DIR"
if [ "$ENGINE_ONLY" = 1 ]; then
  ctest --output-on-failure -j "$JOBS" --timeout 1800 -E '^app\.|^engine_layers$' "$@"
else
  ctest --output-on-failure -j "$JOBS" --timeout 1800 "$@"
fi
