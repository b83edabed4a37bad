#!/usr/bin/env bash
# Configures and builds the project in build/ (Release with assertions off), the benchmark programs
# included. Usage: scripts/build.sh [CMAKE_ARGUMENT ...] [--target TARGET ...]
# CMake arguments come last on the configure line, so they win; with --target only the named
# targets (and what they need) are built. A new build folder uses Ninja when it is installed; the
# compiler runs through ccache when it is installed (see CMakeLists.txt).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    while [ $# -gt 0 ] && [[ "$1" != -* ]]; do targets+=("$1"); shift; done
  else
    cmake_args+=("$1")
    shift
  fi
done
generator=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S "$ROOT" -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DVELMAR_BUILD_BENCH=ON "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" ${targets[@]+--target "${targets[@]}"}
