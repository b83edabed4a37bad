# Sourced by the xvfb-look scripts that drive Velmar under Xvfb, after they set `build` and `out`.
# Re-runs the calling script inside xvfb-run on a virtual 1920 × 1200 display (checking its tools
# first), then gives it a private home, configuration, runtime and temporary folder under `work`
# (removed at exit, as is the Velmar started as `pid`), the null audio backend, a status log, a
# generated 3 s "Demo Song.wav", and `fail` and `shot`. Arguments: folders to make inside `work`.
if [ -z "${VELMAR_LOOK_INNER:-}" ]; then
  for tool in xvfb-run xdotool ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh)"; exit 77; }
  done
  export VELMAR_LOOK_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" bash "$0" "$build" "$out"
fi
velmar="$build/app/src/shell/Velmar"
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
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1920x1200 -i "$DISPLAY" -frames:v 1 "$out/$1.png"; }
