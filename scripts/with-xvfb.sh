#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. Xvfb picks a free display number itself
# (-displayfd), so programs started side by side (CTest runs several at once) never race for one,
# as xvfb-run's search for a free number does: two of them could both find a number free and one
# then failed to start its server. Exits 77 (a skip) when Xvfb is missing.
# Usage: with-xvfb.sh "SCREEN" COMMAND [ARGUMENT ...]   (SCREEN e.g. "1440x900x24")
set -euo pipefail
screen="$1"
shift
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing: skipped"; exit 77; }
folder="$(mktemp -d)"
server=""
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_server EXIT
mkfifo "$folder/display"
# -noreset: by default the server resets whenever its last client goes (a program that quits, or
# xdotool between two starts), and a program connecting during that reset cannot open the display
# and aborts; a script starting Velmar again and again hit that now and then on a loaded machine.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/server.log" &
server=$!
if ! read -r number <"$folder/display"; then
  cat "$folder/server.log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
set +e
"$@"
status=$?
set -e
exit "$status"
