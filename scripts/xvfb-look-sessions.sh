#!/usr/bin/env bash
# Tries saved sessions and Open Recent as a new user would, on a virtual 1920 × 1200 X display:
# starts Velmar with a generated song, closes the first-run introduction, saves the session with Ctrl+S (typing its place into the
# save panel), quits, starts Velmar again with nothing, opens File › Open Recent with the keyboard
# (xdotool), checks that it lists the session and opens it from there. Screenshots go to the folder
# given (default: build/xvfb-look-sessions).
# Usage: scripts/xvfb-look-sessions.sh [BUILD_DIR] [OUT_DIR]   (needs xvfb, xdotool and ffmpeg)
# With VELMAR_LOOK_FAST set it stops once the session is saved.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$ROOT/build}"
out="${2:-$build/xvfb-look-sessions}"
. "$ROOT/scripts/xvfb-look-setup.sh" sessions
package="$work/sessions/Demo Song.velmar"
# Starts Velmar with the arguments given and waits until the status log shows the line wanted.
start() {
  local wanted="$1"
  shift
  rm -f "$work/status.log"
  "$velmar" "$@" 2>>"$work/velmar.err" &
  pid=$!
  wait_for "$wanted" || fail "never saw \"$wanted\""
}
wait_for() {
  for _ in $(seq 1 200); do
    if [ -f "$work/status.log" ] && grep -q "$1" "$work/status.log"; then sleep 0.5; return 0; fi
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
# Opens File › Open Recent and leaves its submenu open on its first entry.
open_recent_menu() {
  local main
  focus_main
  main="$(main_window)"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 25)) $((Y + 8)) click 1
  sleep 0.4
  xdotool key Right; sleep 0.2
  # Open…, Open Stems…, Album / Batch Master…, Open Session…, Recover Interrupted Session…, Open Recent.
  for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.05; done
  xdotool key Right
  sleep 0.5
}
quit() {
  focus_main
  xdotool key ctrl+q
  # An instrumented build checks its whole heap for leaks on the way out: up to 60 s.
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=""; return 0; }; sleep 0.1; done
  fail "Velmar did not quit"
}

# A song opened from the command line asks the import question first: "Skip Analysis" (Cancel has
# the focus first).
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
xdotool key Tab space
wait_for '^Demo Song.wav: Loaded' || fail "never saw the song loaded"
# The first-run introduction follows the question; closed, it never returns.
close_introduction introduction
focus_main
xdotool key ctrl+s
# Typed once the panel shows: a loaded machine or an instrumented build opens it late.
panel=""
for _ in $(seq 1 300); do
  panel="$(visible_windows '^Save Velmar Session$' | head -1 || true)"
  [ -n "$panel" ] && break
  sleep 0.1
done
[ -n "$panel" ] || fail "Ctrl+S showed no save panel"
xdotool windowactivate --sync "$panel" 2>/dev/null || xdotool windowfocus --sync "$panel" 2>/dev/null || true
sleep 0.5
shot save-panel
# The name field holds "Demo Song.velmar": replace it with the whole place.
xdotool key ctrl+a
xdotool type --delay 5 "$package"
xdotool key Return
for _ in $(seq 1 600); do [ -f "$package/session.json" ] && break; sleep 0.1; done
[ -f "$package/session.json" ] || fail "the session was not saved at $package"
echo "saved: $package"
sleep 0.5
quit
fast_path_done "the session saved with Ctrl+S"

start 'Drop a track to begin'
close_introduction
open_recent_menu
shot open-recent
xdotool key Return
wait_for 'Opened session: Demo Song' || fail "Open Recent did not open the session"
sleep 0.5
shot session-reopened
echo "reopened from Open Recent: $(grep 'Opened session' "$work/status.log" | tail -1)"
grep -q "VelmarRecentDocuments" -r "$work/config" || fail "no recent list stored"

# Open Session… takes the package folder itself as the choice instead of browsing into it.
focus_main
xdotool key ctrl+shift+o
sleep 1
xdotool type --delay 5 "$work/sessions"
xdotool key Return
sleep 0.6
shot open-session-panel
xdotool key ctrl+a
xdotool type --delay 5 "Demo Song.velmar"
sleep 0.3
xdotool key Return
for _ in $(seq 1 50); do [ "$(grep -c 'Opened session: Demo Song' "$work/status.log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c 'Opened session: Demo Song' "$work/status.log")" -ge 2 ] || { shot open-session-failed; fail "Open Session… did not take the package"; }
echo "Open Session… took the package folder"
quit

# A recent session gone from the disk: a notice, and it leaves the list.
mv "$package" "$work/sessions/Moved Away.velmar"
start 'Drop a track to begin'
open_recent_menu
xdotool key Return
sleep 1
shot recent-gone
xdotool key Return
sleep 0.3
open_recent_menu
shot recent-after-gone
xdotool key Escape Escape Escape
conf="$(grep -rl 'VelmarRecentDocuments' "$work/config" | head -1)"
grep -q 'Demo Song.velmar' "$conf" && fail "the missing session is still listed"
echo "the missing session left the list"

# The session's song moved too: opening it asks where the song went; Cancel ends it silently.
mv "$work/Demo Song.wav" "$work/Moved Song.wav"
focus_main
xdotool key ctrl+shift+o
sleep 1
xdotool type --delay 5 "$work/sessions/Moved Away.velmar"
sleep 0.3
xdotool key Return
sleep 1
shot locate-song
xdotool key Escape
sleep 0.5
shot locate-cancelled
grep -q 'Opened session' "$work/status.log" && fail "a cancelled locate opened the session"

# No update feed in this build: the menu's check says so and touches no network.
focus_main
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
xdotool mousemove $((X + 25)) $((Y + 8)) click 1
sleep 0.4
xdotool key Down Down Return
sleep 1
shot check-for-updates
xdotool key Return
sleep 0.3
quit
echo "screenshots in $out"
