#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo-song generator (nothing else), generates
# the demo song and masters it. The song, its analysis document, the mastered 24-bit WAV and its
# master report land in OUT_DIR with the engine's log; a short summary is printed at the end.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
OUT_DIR="${OUT_DIR:-$ROOT/out}"
started=$SECONDS
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh" --target velmar-engine velmar-demo-song
mkdir -p "$OUT_DIR"
# The engine's progress lines go to a log beside the documents; a failure prints them.
LOG="$OUT_DIR/demo_song.log"
: >"$LOG"
logged() {
  if ! "$@" 2>>"$LOG"; then
    cat "$LOG" >&2
    exit 1
  fi
}
logged "$BUILD_DIR/tools/demo_song/velmar-demo-song" "$OUT_DIR/demo_song.wav" --seconds 30 --rate 44100
logged "$BUILD_DIR/engine/velmar-engine" analyze "$OUT_DIR/demo_song.wav" >"$OUT_DIR/demo_song.analysis.json"
# The master reuses the analysis instead of measuring the song again.
logged "$BUILD_DIR/engine/velmar-engine" master "$OUT_DIR/demo_song.wav" "$OUT_DIR/demo_song_master.wav" \
  --analysis-json "$(cat "$OUT_DIR/demo_song.analysis.json")" >"$OUT_DIR/demo_song.master.json"

jq -r --arg seconds "$((SECONDS - started))" --arg out "$OUT_DIR" '
  "",
  "Mastered \(.input | split("/") | last) -> \(.output)",
  "  loudness   \(.before.lufs) -> \(.after.lufs) LUFS (target \(.plan.target_lufs) LUFS, \(.plan.target_label))",
  "  true peak  \(.before.true_peak_db) -> \(.after.true_peak_db) dBTP (ceiling \(.plan.ceiling_db) dBTP)",
  "  preset     \(.plan.preset_label)",
  "  documents  \($out)/demo_song.analysis.json, \($out)/demo_song.master.json, \($out)/demo_song.log",
  "  time       \($seconds) s, build included"
' "$OUT_DIR/demo_song.master.json"
