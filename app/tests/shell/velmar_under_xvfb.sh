#!/usr/bin/env bash
# Runs the Velmar program as a new user would, on a virtual X display with the null audio
# backend: started with a song, it asks the import question and, answered "Skip Analysis", shows it
# loaded; a second start hands its song over and ends with status 0; a file dropped on the window
# loads the same way; a dropped pipe is refused with an alert, and so is a pipe named on the command
# line and answered with Smart Analysis, while the window goes on painting; a session whose reference
# and repair baseline are pipes opens without them; Ctrl+Q (after "Close Without Saving") quits
# with status 0 and leaves no engine process behind. Skips (status 77) only when Xvfb is missing.
# Usage: velmar_under_xvfb.sh VELMAR DEMO_SONG_TOOL X_INPUT_TOOL
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/program_session.sh"
velmar_on_xvfb "$0" "$@"
velmar="$1"
demo_song="$2"
input="$3"
velmar_test_home

"$demo_song" "$work/Demo Song.wav" --seconds 3 >/dev/null
"$demo_song" "$work/other.wav" --seconds 2 --seed 7 >/dev/null
"$demo_song" "$work/dropped song.wav" --seconds 2 --seed 11 >/dev/null
loaded="Loaded without Smart Analysis. Live monitoring ready."

# Answers the import question for one song with "Skip Analysis" (Cancel has the focus first).
skip_analysis() {
  for _ in $(seq 1 100); do
    if "$input" "Analyze this track?" shown; then
      sleep 0.3
      "$input" "Analyze this track?" keys Tab space
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  fail "the import question never showed"
}

# A new user meets the introduction once the question is answered, and walks it with Return: the
# last page's "Get Started" finishes it (Escape does nothing there).
close_introduction() {
  for _ in $(seq 1 100); do
    if "$input" "Welcome to Velmar" shown; then
      sleep 0.3
      "$input" "Welcome to Velmar" keys Return Return Return Return
      for _ in $(seq 1 50); do "$input" "Welcome to Velmar" shown || return 0; sleep 0.1; done
      fail "Return left the introduction open"
    fi
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  fail "the introduction never showed"
}

"$velmar" "$work/Demo Song.wav" 2>"$work/velmar.err" &
pid=$!
skip_analysis
wait_for_status "Demo Song.wav: $loaded"
echo "first start shows: Demo Song.wav: $loaded"
close_introduction
echo "the introduction came after the question and finished with Return on its last page"

# A second start hands its file to the running copy and ends at once with status 0.
set +e
timeout 20 "$velmar" "$work/other.wav"
second=$?
set -e
[ "$second" = 0 ] || fail "the second start ended with status $second"
echo "second start handed other.wav over and ended with 0"
# The demo song was never saved: the running copy asks first; Tab moves to "Close Without Saving".
sleep 1
"$input" Velmar keys Tab space
skip_analysis
wait_for_status "other.wav: $loaded"
echo "the handed-over other.wav loaded"

# A file dropped from the file manager opens the same way.
"$input" Velmar drop "$work/dropped song.wav" || fail "the window did not take the dropped file"
sleep 1
"$input" Velmar keys Tab space
skip_analysis
wait_for_status "dropped song.wav: $loaded"
echo "the dropped file loaded"

# A pipe named like a song would hold its reader for good: it is refused from its type, the
# window says why and keeps answering (the quit below goes through it).
mkfifo "$work/pipe.wav"
"$input" Velmar drop "$work/pipe.wav" || fail "the window did not take the dropped pipe"
sleep 1
"$input" Velmar keys Tab space
skip_analysis
# The song open before stays; the alert (titled as the program) is closed with Return.
wait_for_status "dropped song.wav error: “pipe.wav” is not a regular file (a pipe, socket or device), so it cannot be read as audio."
sleep 0.3
"$input" Velmar keys Return
echo "the dropped pipe was refused with its alert"

# Started with a pipe ("Velmar pipe.wav", handed to the running copy) and answered with the
# recommended Smart Analysis this time: the same refusal, and the window goes on painting while
# it says so (a reader stuck in the pipe's open would hold the window for good).
mkfifo "$work/named pipe.wav"
set +e
timeout 20 "$velmar" "$work/named pipe.wav"
second=$?
set -e
[ "$second" = 0 ] || fail "the start with a pipe ended with status $second"
sleep 1
"$input" Velmar keys Tab space
for _ in $(seq 1 100); do
  "$input" "Analyze this track?" shown && break
  sleep 0.1
done
sleep 0.3
"$input" "Analyze this track?" keys Return
answered="$(date +%s%N)"
wait_for_status "dropped song.wav error: “named pipe.wav” is not a regular file (a pipe, socket or device), so it cannot be read as audio."
echo "the pipe named on the command line was refused $(( ($(date +%s%N) - answered) / 1000000 )) ms after the answer"
"$input" Velmar repaints || fail "the window stopped painting while it refused the pipe"
sleep 0.3
"$input" Velmar keys Return
"$input" Velmar repaints || fail "the window stopped painting after the pipe's alert"
echo "the window kept painting through the pipe's refusal"

# A session whose reference and saved repair baseline are pipes, handed over like a song (the
# document is the stored-record fixture's, brought into range on opening): it opens without them
# and says why, and the window goes on painting (a reader waiting in either pipe's open would
# hold it for good).
package="$work/Pipes.velmar"
mkdir -p "$package/Audio"
mkfifo "$package/Audio/repair-baseline.wav"
sed -e "s|@SONG@|$work/other.wav|" -e "s|@REF@|$work/pipe.wav|" \
  "$(dirname "${BASH_SOURCE[0]}")/fifo_session.json" >"$package/session.json"
set +e
timeout 20 "$velmar" "$package"
second=$?
set -e
[ "$second" = 0 ] || fail "the start with a session ended with status $second"
sleep 1
"$input" Velmar keys Tab space
wait_for_status "other.wav: Opened session: Pipes."
wait_for_status "other.wav error: The reference track was not loaded: “pipe.wav” is not a regular file (a pipe, socket or device), so it cannot be read as audio."
"$input" Velmar repaints || fail "the window stopped painting while it opened the session"
sleep 0.3
"$input" Velmar keys Return
echo "the session with pipes for its reference and repair baseline opened without them"
# The opened session is clean: the next song comes without the save question.
set +e
timeout 20 "$velmar" "$work/Demo Song.wav"
second=$?
set -e
[ "$second" = 0 ] || fail "the start after the session ended with status $second"
skip_analysis
wait_for_status "Demo Song.wav: $loaded"
echo "Demo Song.wav loaded again after the session"

children="$(pgrep -P "$pid" || true)"
# Ctrl+Q asks about the unsaved song again, then quits. The question is a second window titled
# "Velmar"; a loaded machine or an instrumented build maps it and gives it the keyboard late, so
# its answer is typed once it shows and again while it stays (a key that reached the main window
# first is lost), three times at most.
"$input" Velmar keys ctrl+q
for _ in $(seq 1 300); do "$input" Velmar shown 2 && break; sleep 0.1; done
"$input" Velmar shown 2 || fail "Ctrl+Q asked nothing about the unsaved song"
for _ in 1 2 3; do
  sleep 0.3
  "$input" Velmar keys Tab space
  for _ in $(seq 1 50); do "$input" Velmar shown 2 || break; sleep 0.1; done
  "$input" Velmar shown 2 || break
done
status=""
# An instrumented build checks its whole heap for leaks on the way out: up to 60 s.
for _ in $(seq 1 600); do
  if ! kill -0 "$pid" 2>/dev/null; then
    set +e; wait "$pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "Velmar did not quit"
pid=""
[ "$status" = 0 ] || fail "Velmar quit with status $status"
echo "Ctrl+Q quit with status 0"
for child in $children; do
  if kill -0 "$child" 2>/dev/null; then fail "child $child ($(cat /proc/$child/comm 2>/dev/null)) outlived Velmar"; fi
done
# Engine processes are started with TMPDIR inside this run's folder: none may be left anywhere.
for engine in $(pgrep -x velmar-engine || true); do
  # Read whole, then searched: `grep -q` ending early in a pipe would kill `tr` and hide a match.
  environment="$(tr '\0' '\n' <"/proc/$engine/environ" 2>/dev/null || true)"
  if grep -q "^TMPDIR=$work/" <<<"$environment"; then
    fail "velmar-engine $engine outlived Velmar"
  fi
done
echo "no child process left (children seen before quitting: ${children:-none})"
echo "1 passed, 0 failed"
