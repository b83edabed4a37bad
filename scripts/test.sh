#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs the whole test suite, the
# sanitized copies of the engine's unit, reference and command-line suites (`engine.*.asan.*`,
# engine/tests/CMakeLists.txt) and of the app's model, settings, headphones and document suites
# (`app.*.asan.*`, app/tests/CMakeLists.txt) among it: a sanitizer report fails them, and any report
# file they leave in sanitizer-reports/ fails the run. Then it checks that no test skipped without
# cause (scripts/check-skips.sh). The benchmark programs are left out: no test runs them
# (scripts/build.sh builds them). scripts/sanitize.sh builds and runs the tree instrumented
# throughout, test files and all, in a folder of its own.
# Each GoogleTest program runs as a few shards (cmake/VelmarTests.cmake); the longest tests and
# programs start first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" "$ROOT/scripts/build.sh" -DVELMAR_BUILD_BENCH=OFF
REPORTS="$BUILD_DIR/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS") || status=$?
"$ROOT/scripts/check-sanitizer-reports.sh" "$REPORTS"
[ "$status" = 0 ] || exit "$status"
# Reports how many tests skipped and fails on a skip the machine does not explain.
"$ROOT/scripts/check-skips.sh" "$BUILD_DIR/Testing/Temporary/LastTest.log"
