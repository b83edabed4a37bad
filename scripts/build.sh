#!/usr/bin/env bash
# Configures and builds the project in build/ (Release with assertions off), the benchmark programs
# included; pass extra CMake arguments through (they come last, so they win).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DVELMAR_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
