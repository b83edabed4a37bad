#!/usr/bin/env bash
# Installs the build into a staging prefix (DESTDIR) and runs Velmar from there as a new user would,
# on a virtual X display with the null audio backend: the desktop files pass their validators and
# name the audio and session types; started with a generated song and the import question answered
# with Return, the installed program analyses it through the engine installed beside it
# (libexec/velmar/, the only engine its folder leads to) and shows its icon; with that engine removed
# it shows the missing-engine message and keeps running. Every resource the program opens is
# installed under share/velmar and loads (the meter suite's ProgramResources test, pointed there).
# Skips (status 77) only when Xvfb is missing.
# Usage: installed_velmar.sh BUILD_DIR DEMO_SONG_TOOL X_INPUT_TOOL METER_TESTS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/program_session.sh"
velmar_on_xvfb "$0" "$@"
build="$1"
demo_song="$2"
input="$3"
meter_tests="$4"
velmar_test_home

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
prefix="$stage/usr"
for file in bin/Velmar libexec/velmar/velmar-engine share/applications/org.velmar.Velmar.desktop \
  share/mime/packages/org.velmar.Velmar.xml share/icons/hicolor/scalable/apps/org.velmar.Velmar.svg \
  share/metainfo/org.velmar.Velmar.metainfo.xml; do
  [ -e "$prefix/$file" ] || fail "the install lacks $file"
done
[ ! -e "$prefix/bin/velmar-engine" ] || fail "the engine was installed on the user's PATH"
echo "installed: bin/Velmar, libexec/velmar/velmar-engine and the desktop files"
VELMAR_RESOURCE_ROOT="$prefix/share/velmar" "$meter_tests" --gtest_filter='ProgramResources.*' \
  >"$work/resources.log" 2>&1 || { cat "$work/resources.log"; fail "the install lacks a resource the program opens"; }
echo "installed: every resource the program opens, under share/velmar"

if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$prefix/share/applications/org.velmar.Velmar.desktop" || fail "desktop-file-validate"
else
  fail "desktop-file-validate is missing (scripts/install-deps.sh installs desktop-file-utils)"
fi
appstreamcli validate --no-net "$prefix/share/metainfo/org.velmar.Velmar.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
mime_types="$(sed -n 's/^MimeType=//p' "$prefix/share/applications/org.velmar.Velmar.desktop")"
for type in audio/x-wav audio/flac audio/mpeg application/x-velmar-session; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the desktop entry's MimeType lacks $type"
done
grep -q '<glob pattern="\*\.velmar"/>' "$prefix/share/mime/packages/org.velmar.Velmar.xml" || fail "no *.velmar glob"
echo "desktop entry and metadata validate; MimeType names the audio types and the session type"

"$demo_song" "$work/Installed Song.wav" --seconds 3 >/dev/null

# The song, analysed: Return answers the import question with its recommended choice.
"$prefix/bin/Velmar" "$work/Installed Song.wav" 2>"$work/velmar.err" &
pid=$!
answered=""
for _ in $(seq 1 150); do
  if "$input" "Analyze this track?" shown; then
    sleep 0.3
    "$input" "Analyze this track?" keys Return
    answered=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
  sleep 0.1
done
[ -n "$answered" ] || fail "the import question never showed"
wait_for_status "Installed Song.wav: Analyzed (Balanced). Smart settings applied. Live monitoring ready." 60
echo "the installed Velmar analysed the song through libexec/velmar/velmar-engine"
# The main window is the one of the program's windows with a title and the icon (Qt's group
# leader window has neither).
icon_shown=""
# xprop's listing of the icon is about 54 kB: read whole before it is searched, since `grep -q` in a
# pipe ends at its first match and, under pipefail, a writer still blocked on a small pipe (the
# kernel shrinks new pipes to one page when a user holds many, as a loaded test run does) dies of
# SIGPIPE and makes the test read "no icon".
for window in $(xdotool search --pid "$pid" --name "Velmar" 2>/dev/null || true); do
  properties="$(xprop -id "$window" _NET_WM_ICON 2>/dev/null || true)"
  if [[ "$properties" == *'_NET_WM_ICON(CARDINAL) = '* ]]; then icon_shown=1; fi
done
[ -n "$icon_shown" ] || fail "no window of Velmar has an icon"
echo "the window shows the application icon"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""

# Without its engine: the missing-engine message, and the window stays up.
rm "$prefix/libexec/velmar/velmar-engine"
: >"$work/status.log"
"$prefix/bin/Velmar" 2>"$work/velmar-missing.err" &
pid=$!
wait_for_status "Velmar error: The bundled mastering engine is missing. Please reinstall Velmar."
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Velmar ended without its engine"
echo "without its engine the installed Velmar says \"The bundled mastering engine is missing. Please reinstall Velmar.\""
