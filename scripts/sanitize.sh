#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or
# $BUILD_DIR) and runs the test suite there; extra arguments go to ctest (for example
# `-R '^app\.bridge'`). Not part of CI: a full run takes far longer than the normal suite.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-asan}"
JOBS="${JOBS:-$(nproc)}"
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" JOBS="$JOBS" \
  "$ROOT/scripts/build.sh" -DVELMAR_SANITIZE=ON -DVELMAR_BUILD_BENCH=OFF
# Every report fails the run: undefined behaviour stops the program like a memory error does.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 1800 "$@"
