#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo-song generator (nothing else), generates
# the demo song and masters it with the engine. The song, its analysis document, the mastered 24-bit
# WAV and its master report land in OUT_DIR with the engine's log; a short summary is printed with
# the seconds to this first result. Only then is the Velmar program built (its target brings the
# resources it reads: the headphone catalogue, the head-related table and the baked rooms), so a
# newcomer hears the master without waiting for the app; when a display is present, Velmar opens
# the demo song.
# VELMAR_DEMO_NO_APP=1 stops after the summary and builds nothing of the app.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
OUT_DIR="${OUT_DIR:-$ROOT/out}"
JOBS="${JOBS:-$(nproc)}"
# Installing packages depends on the network and the mirror, not on this project: its time is
# reported apart from the time to the first result, and only when something was installed (the
# package database then changed).
dpkg_state() { stat -c %Y /var/lib/dpkg/status 2>/dev/null || true; }
dpkg_before=$(dpkg_state)
install_started=$SECONDS
"$ROOT/scripts/install-deps.sh"
install_seconds=$((SECONDS - install_started))
started=$SECONDS
echo "Building the engine and the demo-song generator."
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" "$ROOT/scripts/build.sh" --target velmar-engine velmar-demo-song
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
first_result_seconds=$((SECONDS - started))

packages_note=""
if [ "$(dpkg_state)" != "$dpkg_before" ]; then packages_note=" (installing packages took $install_seconds s more)"; fi
jq -r --arg seconds "$first_result_seconds" --arg packages "$packages_note" --arg out "$OUT_DIR" '
  "",
  "Mastered \(.input | split("/") | last) -> \(.output)",
  "  loudness   \(.before.lufs) -> \(.after.lufs) LUFS (target \(.plan.target_lufs) LUFS, \(.plan.target_label))",
  "  true peak  \(.before.true_peak_db) -> \(.after.true_peak_db) dBTP (ceiling \(.plan.ceiling_db) dBTP)",
  "  preset     \(.plan.preset_label)",
  "  documents  \($out)/demo_song.analysis.json, \($out)/demo_song.master.json, \($out)/demo_song.log",
  "  time       \($seconds) s to the first result, build included\($packages)"
' "$OUT_DIR/demo_song.master.json"

if [ -n "${VELMAR_DEMO_NO_APP:-}" ]; then exit 0; fi

echo ""
echo "Building Velmar, the desktop app (the master above is done and stays in $OUT_DIR)."
app_started=$SECONDS
# The build folder was configured a moment ago: build the one program without configuring again.
if ! cmake --build "$BUILD_DIR" -j "$JOBS" --target Velmar; then
  echo "" >&2
  echo "Velmar did not build (the lines above say why). The master is done: $OUT_DIR/demo_song_master.wav," >&2
  echo "its report and the analysis are in $OUT_DIR." >&2
  exit 1
fi
echo "  app        $((SECONDS - app_started)) s to build Velmar after the first result, ready $((SECONDS - started)) s from the start"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Opening the demo song in Velmar (quit with Ctrl+Q)."
  exec "$BUILD_DIR/app/src/shell/Velmar" "$OUT_DIR/demo_song.wav"
fi
echo "No display here: open the song later with $BUILD_DIR/app/src/shell/Velmar $OUT_DIR/demo_song.wav"
