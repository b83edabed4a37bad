#!/usr/bin/env bash
# Installs what is missing, builds the engine, the demo-song generator and the Velmar program
# (nothing else), generates the demo song and masters it with the engine. The song, its analysis
# document, the mastered 24-bit WAV and its master report land in OUT_DIR with the engine's log; a
# short summary is printed. When a display is present, Velmar then opens the demo song (set
# VELMAR_DEMO_NO_APP=1 to stop after the summary).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
OUT_DIR="${OUT_DIR:-$ROOT/out}"
started=$SECONDS
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh" --target velmar-engine velmar-demo-song Velmar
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

if [[ -z "${VELMAR_DEMO_NO_APP:-}" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  echo "Opening the demo song in Velmar (quit with Ctrl+Q)."
  exec "$BUILD_DIR/app/src/shell/Velmar" "$OUT_DIR/demo_song.wav"
fi
