# Sourced by the xvfb-look scripts: finding Velmar's windows on the virtual display.
#
# visible_windows PATTERN: the ids of the visible windows whose name matches PATTERN, one a line
# (nothing when none does). xdotool's search walks every window and dies on an X error (BadWindow)
# when one of them is destroyed under it, as Velmar's sheets, menus and tooltips are while it
# runs: the walk is made again then, so an error never reads as "no such window" or ends a script.
visible_windows() {
  local found
  for _ in $(seq 1 20); do
    found="$(xdotool search --onlyvisible --name "$1" 2>&1)" || true
    if ! grep -q 'X Error' <<<"$found"; then
      grep -E '^[0-9]+$' <<<"$found" || true
      return 0
    fi
    sleep 0.05
  done
  echo "xdotool kept failing while it looked for windows named $1" >&2
  return 1
}
# The main window: the first visible window titled "Velmar" (an alert over it has the same title).
main_window() { visible_windows '^Velmar$' | head -1; }
