# Sourced by the tests that run the real Velmar program on a virtual X display, after
# `set -euo pipefail`:
#   velmar_on_xvfb "$0" "$@"  runs the calling script again on a virtual display of its own
#                             (scripts/with-xvfb.sh; exits 77, a skip, when Xvfb is missing);
#                             returns inside it.
#   velmar_test_home          makes $work, a fresh folder with its own home, configuration, runtime
#                             and temporary folders, selects the null audio backend and the status log
#                             $work/status.log; on exit the program ($pid) is killed and $work removed.
#   fail MESSAGE              prints MESSAGE and the status log, exits 1.
#   wait_for_status TEXT [S]  waits up to S seconds (20) for the line TEXT in the status log ("<song>:
#                             <status line>"), failing when the program ends first.
velmar_on_xvfb() {
  local script="$1"
  shift
  if [ -z "${VELMAR_XVFB_INNER:-}" ]; then
    export VELMAR_XVFB_INNER=1
    exec bash "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/with-xvfb.sh" 1440x900x24 bash "$script" "$@"
  fi
}

velmar_test_cleanup() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

velmar_test_home() {
  work="$(mktemp -d)"
  pid=""
  trap velmar_test_cleanup EXIT
  mkdir -p "$work/home" "$work/config" "$work/tmp"
  mkdir -m 700 "$work/run"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
  export VELMAR_AUDIO_BACKEND=null VELMAR_STATUS_LOG="$work/status.log" QT_QPA_PLATFORM=xcb
  unset DBUS_SESSION_BUS_ADDRESS
}

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/status.log" ] && sed 's/^/  status: /' "$work/status.log" >&2
  exit 1
}

wait_for_status() {
  local text="$1" tenths=$((${2:-20} * 10))
  for _ in $(seq 1 "$tenths"); do
    if [ -f "$work/status.log" ] && grep -qxF "$text" "$work/status.log"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  fail "the window never showed \"$text\""
}
