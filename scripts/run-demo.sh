#!/usr/bin/env bash
# Installs what is missing, builds, generates the demo song and runs the engine's main job on it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
OUT_DIR="${OUT_DIR:-$ROOT/out}"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
mkdir -p "$OUT_DIR"
"$BUILD_DIR/tools/demo_song/velmar-demo-song" "$OUT_DIR/demo_song.wav" --seconds 30 --rate 44100
"$BUILD_DIR/engine/velmar-engine" encode "$OUT_DIR/demo_song.wav" "$OUT_DIR/demo_song.flac" --format flac
"$BUILD_DIR/engine/velmar-engine" analyze "$OUT_DIR/demo_song.wav" | tee "$OUT_DIR/demo_song.analysis.json"
