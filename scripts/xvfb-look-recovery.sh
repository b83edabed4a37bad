#!/usr/bin/env bash
# Tries crash recovery as a new user would, on a virtual 1920 × 1200 X display: starts
# `Velmar "Demo Song.wav"`, skips the analysis, closes the first-run introduction, makes one change
# (a listening note with Ctrl+Shift+M), waits for its checkpoint and kills Velmar with `kill -9`; the next start
# (no file) offers "Demo Song" (recovery-offer.png), Restore brings it back with the recovered status
# (recovery-restored.png); Ctrl+Q (Close Without Saving) quits normally and the start after that
# offers nothing. Screenshots go to the folder given (default: build/xvfb-look-recovery).
# Usage: scripts/xvfb-look-recovery.sh [BUILD_DIR] [OUT_DIR]   (needs xvfb, xdotool and ffmpeg)
# With VELMAR_LOOK_FAST set it stops once the killed run's checkpoint is on disk.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$ROOT/build}"
out="${2:-$build/xvfb-look-recovery}"
. "$ROOT/scripts/xvfb-look-setup.sh"
store="$HOME/.local/share/Velmar/SessionRecovery"

wait_for() {
  for _ in $(seq 1 200); do
    if [ -f "$work/status.log" ] && grep -qF "$1" "$work/status.log"; then sleep 0.3; return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  return 1
}
focus_main() {
  local main
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
}
# The number of visible windows titled "Velmar": the main window, and an alert over it.
velmar_windows() { visible_windows '^Velmar$' | wc -l; }
# Waits up to 5 s for an alert over the main window; true when one shows.
alert_shows() {
  for _ in $(seq 1 50); do
    [ "$(velmar_windows)" -ge 2 ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  return 1
}
# The checkpoints on disk: copy folders holding a complete package.
checkpoints() { find "$store" -mindepth 3 -maxdepth 3 -name recovery.json 2>/dev/null | wc -l; }

# The first run: the song, one change, then a crash.
rm -f "$work/status.log"
"$velmar" "$work/Demo Song.wav" 2>>"$work/velmar.err" &
pid=$!
sheet=""
for _ in $(seq 1 300); do
  sheet="$(visible_windows '^Analyze th' | head -1 || true)"
  [ -n "$sheet" ] && break
  sleep 0.1
done
[ -n "$sheet" ] || fail "the import question never showed"
xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
sleep 0.2
xdotool key Tab space  # "Skip Analysis"
wait_for 'Demo Song.wav: Loaded' || fail "never saw the song loaded"
close_introduction
focus_main
xdotool key ctrl+shift+m
# The copy is written 3 s after the change; a loaded machine or an instrumented build takes longer
# to write it, so the wait ends when it is on disk (at most 60 s).
changed=$SECONDS
for _ in $(seq 1 600); do
  [ "$(checkpoints)" -ge 1 ] && break
  kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
  sleep 0.1
done
[ "$(checkpoints)" -ge 1 ] || fail "no checkpoint 60 s after the change"
echo "a checkpoint on disk $((SECONDS - changed)) s after the change"
shot recovery-before-crash
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "killed with a checkpoint on disk: $(checkpoints) copy"
fast_path_done "the killed run's checkpoint is on disk"

# The next start offers the interrupted session.
rm -f "$work/status.log"
"$velmar" 2>>"$work/velmar.err" &
pid=$!
alert_shows || { shot recovery-no-offer; fail "no recovery offer at the next start"; }
sleep 0.5
shot recovery-offer
# Return presses "Restore", the offer's first button, with "Demo Song" chosen.
xdotool key Return
wait_for 'Recovered Demo Song. Save Session to keep this recovered work.' ||
  { shot recovery-not-restored; fail "Restore did not show the recovered status"; }
shot recovery-restored
echo "restored: $(grep -F 'Recovered Demo Song' "$work/status.log" | tail -1)"

# A normal quit: "Close Without Saving" for the recovered, unsaved work.
focus_main
xdotool key ctrl+q
sleep 1
xdotool key Tab space
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Velmar did not quit"
wait "$pid" 2>/dev/null || true
pid=""
[ "$(checkpoints)" -eq 0 ] || fail "a normal quit left $(checkpoints) checkpoint(s)"

# And the start after that offers nothing.
rm -f "$work/status.log"
"$velmar" 2>>"$work/velmar.err" &
pid=$!
for _ in $(seq 1 100); do [ -n "$(main_window)" ] && break; sleep 0.1; done
sleep 1.5
[ "$(velmar_windows)" -le 1 ] || { shot recovery-offer-again; fail "an offer after a normal quit"; }
shot recovery-after-quit
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
echo "no offer after a normal quit; screenshots in $out"
