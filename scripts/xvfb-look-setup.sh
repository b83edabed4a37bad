# Sourced by the xvfb-look scripts that drive Velmar under Xvfb, after they set `build` and `out`.
# Re-runs the calling script on a virtual 1920 × 1200 display of its own (scripts/with-xvfb.sh) (checking its tools
# first), then gives it a private home, configuration, runtime and temporary folder under `work`
# (removed at exit, as is the Velmar started as `pid`), the null audio backend, a status log, a
# generated 3 s "Demo Song.wav", `fail`, `shot`, `close_introduction`, `fast_path_done`, and
# `visible_windows` and `main_window` (scripts/xvfb-windows.sh).
# Arguments: folders to make inside `work`. With VELMAR_LOOK_FAST set (the CTest entries), a script
# stops after its first steps, so that a change of the program that breaks it shows at once.
if [ -z "${VELMAR_LOOK_INNER:-}" ]; then
  for tool in Xvfb xdotool ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh)"; exit 77; }
  done
  export VELMAR_LOOK_INNER=1
  exec bash "$(dirname "${BASH_SOURCE[0]}")/with-xvfb.sh" 1920x1200x24 bash "$0" "$build" "$out"
fi
velmar="$build/app/src/shell/Velmar"
# In a sanitized build (scripts/sanitize.sh) the programs started from here run without
# AddressSanitizer's strict string checks, which the system keyboard library fails inside Velmar
# at start (it reads keymap names past where the check expects them to end); the test programs
# keep them.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"; fi
demo="$build/engine/tools/velmar-demo-song"
[ -x "$demo" ] || demo="$(find "$build" -name velmar-demo-song -type f -perm -u+x | head -1)"
mkdir -p "$out"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/tmp"
for folder in "$@"; do mkdir -p "$work/$folder"; done
mkdir -m 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export VELMAR_AUDIO_BACKEND=null VELMAR_STATUS_LOG="$work/status.log" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
"$demo" "$work/Demo Song.wav" --seconds 3 >/dev/null

fail() { echo "FAIL: $*" >&2; [ -f "$work/status.log" ] && cat "$work/status.log" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/xvfb-windows.sh"
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1920x1200 -i "$DISPLAY" -frames:v 1 "$out/$1.png"; }

# Closes the first-run introduction with Return on each of its four pages (the last one's "Get
# Started" finishes it), as a new user not reading it
# would; it shows at the first start once the import question is answered. Later starts check that
# the finished introduction stays away. $1, when given, names a screenshot of it.
introduction_done=""
close_introduction() {
  local sheet=""
  if [ -n "$introduction_done" ]; then
    for _ in $(seq 1 10); do
      [ -n "$(visible_windows '^Welcome to Velmar$')" ] && fail "the finished introduction came back"
      sleep 0.1
    done
    return 0
  fi
  for _ in $(seq 1 50); do
    sheet="$(visible_windows '^Welcome to Velmar$' | head -1 || true)"
    [ -n "$sheet" ] && break
    sleep 0.1
  done
  [ -n "$sheet" ] || fail "the introduction never showed"
  [ -n "${1:-}" ] && shot "$1"
  xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
  sleep 0.2
  xdotool key Return Return Return Return
  for _ in $(seq 1 50); do
    if [ -z "$(visible_windows '^Welcome to Velmar$')" ]; then
      introduction_done=1
      return 0
    fi
    sleep 0.1
  done
  fail "Return left the introduction open"
}
# Ends a fast run here (VELMAR_LOOK_FAST): $1 says what was reached.
fast_path_done() {
  [ -n "${VELMAR_LOOK_FAST:-}" ] || return 0
  echo "fast path: $1"
  exit 0
}
