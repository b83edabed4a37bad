#!/usr/bin/env bash
# Installs what is missing, builds, generates the demo song and masters it: the analysis document,
# the mastered 24-bit WAV and its master report land in OUT_DIR.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
OUT_DIR="${OUT_DIR:-$ROOT/out}"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
mkdir -p "$OUT_DIR"
"$BUILD_DIR/tools/demo_song/velmar-demo-song" "$OUT_DIR/demo_song.wav" --seconds 30 --rate 44100
"$BUILD_DIR/engine/velmar-engine" analyze "$OUT_DIR/demo_song.wav" >"$OUT_DIR/demo_song.analysis.json"
# The master reuses the analysis instead of measuring the song again.
"$BUILD_DIR/engine/velmar-engine" master "$OUT_DIR/demo_song.wav" "$OUT_DIR/demo_song_master.wav" \
  --analysis-json "$(cat "$OUT_DIR/demo_song.analysis.json")" | tee "$OUT_DIR/demo_song.master.json"
