#!/usr/bin/env bash
# Tries the exports as a new user would, on a virtual 1920 × 1200 X display: starts Velmar with a
# generated song (answering the import question with Return and closing the first-run introduction
# that follows it with Return on each page), then
#   1. Export › 24-bit WAV… (Ctrl+E): the save panel "Export 24-bit WAV" at once, a place typed into
#      it, the file and the receipt; Return closes the receipt;
#   2. the header's "Export…" button: the export options sheet ("Export master"), "Choose
#      location…" with Return, the same save panel a quarter second later, another place, the
#      receipt; Return closes it;
#   3. File › Export › Export All Formats… (from the keyboard), a ZIP saved, its receipt closed; the
#      header's "Review" opens the review workspace's sheet, whose "Delivery" page lists the five
#      finished files of the ZIP; a finding's button (reached with Tab) is pressed and the copy taken out of the ZIP plays
#      (when the export found a timed moment), then Escape closes the sheet and the copy is deleted.
# Screenshots go to the folder given (default: build/xvfb-look-export).
# Usage: scripts/xvfb-look-export.sh [BUILD_DIR] [OUT_DIR]   (needs xvfb, xdotool and ffmpeg)
# With VELMAR_LOOK_FAST set it stops after step 1.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$ROOT/build}"
out="${2:-$build/xvfb-look-export}"
. "$ROOT/scripts/xvfb-look-setup.sh" exports
target="$work/exports/Delivered.wav"
second="$work/exports/From Options.wav"
window_named() { visible_windows "$1" | head -1 || true; }
# Waits up to 60 s for a window (a loaded machine or an instrumented build maps it late, and the
# receipt follows a whole export).
wait_window() {
  for _ in $(seq 1 600); do [ -n "$(window_named "$1")" ] && return 0; sleep 0.1; done
  return 1
}
# Waits up to 30 s for a window to go.
wait_window_gone() {
  for _ in $(seq 1 300); do [ -z "$(window_named "$1")" ] && return 0; sleep 0.1; done
  return 1
}

"$velmar" "$work/Demo Song.wav" 2>>"$work/velmar.err" &
pid=$!
# The import question, answered with its recommended choice (Return).
wait_window '^Analyze th' || fail "the import question never showed"
sheet="$(window_named '^Analyze th')"
xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
sleep 0.2
xdotool key Return
for _ in $(seq 1 600); do
  [ -f "$work/status.log" ] && grep -q 'Live monitoring ready' "$work/status.log" && break
  kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
  sleep 0.1
done
grep -q 'Live monitoring ready' "$work/status.log" || fail "the song never loaded"
# The first-run introduction follows the question; closed, it never returns.
close_introduction introduction
sleep 0.5
main="$(main_window)"
activate_main() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.2
}
# Types a place into the save panel titled $1 and waits for the receipt.
save_to() {
  wait_window "^$1\$" || { shot save-panel-missing; fail "no save panel \"$1\""; }
  sleep 0.5
  shot "$2-save-panel"
  xdotool key ctrl+a
  xdotool type --delay 5 "$3"
  xdotool key Return
  wait_window '^Export complete$' || { shot receipt-missing; fail "no receipt after the export to $3"; }
  [ -s "$3" ] || fail "nothing written at $3"
  sleep 0.5
  shot "$2-receipt"
  echo "exported: $3 ($(stat -c %s "$3") bytes), receipt shown"
  xdotool key Return
  wait_window_gone '^Export complete$' || fail "Return did not close the receipt"
}

# 1. The menu's format item runs its save panel at once.
activate_main
xdotool key ctrl+e
save_to "Export 24-bit WAV" menu "$target"
fast_path_done "the menu's 24-bit WAV export and its receipt"

# 2. The header's Export… button (shown in Studio) opens the options sheet over the window. The
# header's controls sit at fixed distances from the window's top right corner.
click_from_top_right() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1
  sleep 0.6
}
activate_main
click_from_top_right 452 58   # "Studio"
shot studio
click_from_top_right 60 58    # "Export…"
wait_window '^Export master$' || { shot options-missing; fail "the export options did not open"; }
sleep 0.5
shot export-options
options="$(window_named '^Export master$')"
xdotool windowactivate --sync "$options" 2>/dev/null || xdotool windowfocus --sync "$options" 2>/dev/null || true
sleep 0.2
xdotool key Return
save_to "Export 24-bit WAV" options "$second"
[ -z "$(window_named '^Export master$')" ] || fail "the options sheet stayed open"
shot after-receipt

# 3. All formats as one ZIP, from the File menu: File is the second menu; Export is three entries
# up from its first (past Close Session and Close Window), Export All Formats… the last entry of
# its submenu.
zip="$work/exports/All Formats.zip"
activate_main
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 25)) $((Y + 8)) click 1
sleep 0.4
xdotool key Right; sleep 0.2
for _ in 1 2 3; do xdotool key Up; sleep 0.05; done
xdotool key Right; sleep 0.3
xdotool key Up; sleep 0.1
[ -n "${LOOK_DEBUG:-}" ] && shot menu-all-formats
xdotool key Return
save_to "Export All Formats" zip "$zip"
entries="$(unzip -Z1 "$zip" | grep -cv '/$' || true)"
[ "$entries" = 5 ] || fail "the ZIP holds $entries files, not 5"
activate_main
click_from_top_right 158 58   # "Review", left of "Export…": the review workspace on its overview
wait_window '^Review your master$' || { shot delivery-missing; fail "the review sheet did not open"; }
sleep 0.8
shot review-overview
click_from_top_right 335 164  # its "Delivery" page
sleep 0.8
shot delivery-review
delivery="$(window_named '^Review your master$')"
xdotool windowactivate --sync "$delivery" 2>/dev/null || xdotool windowfocus --sync "$delivery" 2>/dev/null || true
sleep 0.2
# Play master, Check mono, Gain match, the headphone pill, the two previews, then the findings.
for _ in 1 2 3 4 5 6 7; do xdotool key Tab; sleep 0.05; done
[ -n "${LOOK_DEBUG:-}" ] && shot delivery-focus
xdotool key space
copy=""
for _ in $(seq 1 100); do
  copy="$(find "${TMPDIR:-/tmp}" -name 'velmar_delivery_review_*' 2>/dev/null | head -1)"
  [ -n "$copy" ] && break
  sleep 0.1
done
sleep 1
shot delivery-audition
if [ -n "$copy" ]; then
  echo "a finding of the ZIP plays from $copy"
else
  echo "no finding was auditioned (the export found no timed moments, or the focus missed them)"
fi
xdotool key Escape
sleep 0.8
[ -z "$(window_named '^Review your master$')" ] || fail "Escape did not close the review sheet"
[ -z "$copy" ] || [ ! -e "$copy" ] || fail "the copy taken out of the ZIP was left behind: $copy"
echo "screenshots in $out"
