#!/usr/bin/env bash
# Plays the real Velmar program through a real sound server, as on a desktop: a user-level
# PulseAudio server of this test's own (private runtime folder, a float null sink at 44.1 kHz, no
# system bus) serves PortAudio's default device through the ALSA pulse plugin, named in the test's
# own ~/.asoundrc. Velmar, started with its default output backend on a generated 48 kHz song and
# answered "Skip Analysis", exports the fresh state as 24-bit WAV (Ctrl+E, the panel's own name),
# then plays the Mastered path for 10 s from the start while the sink's monitor is recorded (parec),
# and pauses. The recording, held against the export (brought to 44.1 kHz by ffmpeg) by
# velmar-audio-compare: the short-term loudness at every second within 0.5 LU, the spectrum at the
# same pitch and band levels, no drift, and digital silence after the pause. The program's own
# stream runs at the device's rate, not the song's, so the conversion checked is the program's.
# The server is started and stopped here (killed at the end, on failure too). Skips (status 77),
# saying why, only where Xvfb, PulseAudio, its utilities, the ALSA pulse plugin or ffmpeg is missing
# (scripts/install-deps.sh installs them all).
# Usage: sound_server_playback.sh VELMAR DEMO_SONG_TOOL X_INPUT_TOOL AUDIO_COMPARE_TOOL [--play-first]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/program_session.sh"
for tool in pulseaudio pactl parec ffmpeg; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh): skipped"; exit 77; }
done
plugin="$(find /usr/lib -name libasound_module_pcm_pulse.so -print -quit 2>/dev/null || true)"
[ -n "$plugin" ] || { echo "the ALSA pulse plugin (libasound2-plugins) is missing (scripts/install-deps.sh): skipped"; exit 77; }
velmar_on_xvfb "$0" "$@"
velmar="$1"
demo_song="$2"
input="$3"
compare="$4"
order="${5:-}"
velmar_test_home

server=""
recorder=""
stop_process() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
sound_cleanup() {
  stop_process "$recorder"
  stop_process "$server"
  velmar_test_cleanup
}
trap sound_cleanup EXIT
trap 'exit 143' TERM INT

# Only this test's server is reachable: its socket in the private runtime folder, no desktop bus,
# no JACK server started by PortAudio's probe.
unset VELMAR_AUDIO_BACKEND PULSE_SINK PULSE_SOURCE PULSE_PROP
export PULSE_RUNTIME_PATH="$work/run/pulse" PULSE_SERVER="unix:$work/run/pulse/native" JACK_NO_START_SERVER=1
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
cat >"$work/server.pa" <<'EOF'
load-module module-null-sink sink_name=velmar_test format=float32le rate=44100 channels=2
load-module module-native-protocol-unix
set-default-sink velmar_test
EOF
pulseaudio --daemonize=no --system=false -n -F "$work/server.pa" --exit-idle-time=-1 --use-pid-file=no \
  --log-target=stderr 2>"$work/server.log" &
server=$!
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; fail "the sound server ended at its start"; }
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { cat "$work/server.log" >&2; fail "the sound server never answered"; }
echo "sound server: $(pactl list short sinks | cut -f2,4 | tr '\t' ' ')"

"$demo_song" "$work/song.wav" --seconds 14 --rate 48000 >/dev/null
song_status="song.wav: Loaded without Smart Analysis. Live monitoring ready."
# The export panel opens in the working folder.
cd "$work"
"$velmar" "$work/song.wav" 2>"$work/velmar.err" &
pid=$!

# Waits up to 10 s for a window titled $1; fails with $2 when it never shows.
wait_window() {
  for _ in $(seq 1 100); do
    "$input" "$1" shown && return 0
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  fail "$2"
}
wait_window "Analyze this track?" "the import question never showed"
sleep 0.3
"$input" "Analyze this track?" keys Tab space
wait_window "Welcome to Velmar" "the introduction never showed"
sleep 0.3
"$input" "Welcome to Velmar" keys Return Return Return Return
wait_for_status "$song_status"

# The state exported through the menu, under the name the panel offers.
export_state() {
  "$input" Velmar keys ctrl+e
  wait_window "Export 24-bit WAV" "the export panel never showed"
  sleep 0.3
  "$input" "Export 24-bit WAV" keys Return
  for _ in $(seq 1 300); do
    "$input" "Export complete" shown && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  "$input" "Export complete" shown || fail "no receipt after the export"
  sleep 0.3
  "$input" "Export complete" keys Return
  [ -s "$work/song_master.wav" ] || fail "the export is not at $work/song_master.wav"
  for _ in $(seq 1 50); do "$input" "Export complete" shown || break; sleep 0.1; done
  echo "exported: song_master.wav"
}

# Plays 10 s of the Mastered path from the start while the monitor is recorded, from before the
# play to a second after the pause; sets `played` to the time between the two presses of Space.
record_playback() {
  parec -d velmar_test.monitor --format=float32le --rate=44100 --channels=2 --latency-msec=50 \
    --file-format=wav "$work/recording.wav" 2>"$work/recorder.log" &
  recorder=$!
  for _ in $(seq 1 50); do
    [ -n "$(pactl list short source-outputs)" ] && break
    sleep 0.1
  done
  [ -n "$(pactl list short source-outputs)" ] || fail "the recorder never reached the sound server"
  sleep 0.3
  "$input" Velmar keys space
  started="$(date +%s%N)"
  sleep 1
  # The program's stream at the device's rate: the song's 48 kHz is converted inside the program.
  stream_rate="$(pactl list sink-inputs | sed -n 's/^[[:space:]]*Sample Specification: .* \([0-9]*\)Hz$/\1/p' | sort -u | paste -sd ' ')"
  echo "the program's streams on the sink: ${stream_rate:-none} Hz"
  [ -n "$stream_rate" ] || fail "Velmar opened no stream on the sound server"
  case " $stream_rate" in *" 48000 "*) fail "a stream was opened at the song's 48 kHz: the sound server converted it, not Velmar" ;; esac
  sleep 9.5
  "$input" Velmar keys space
  paused="$(date +%s%N)"
  sleep 1.2
  stop_process "$recorder"
  recorder=""
  played="$(awk -v a="$started" -v b="$paused" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')"
}

# By default the fresh state is exported first and then played, so the live chain plays with the
# correction that export measured; with --play-first the untouched state is played before any
# export.
if [ "$order" = --play-first ]; then
  record_playback
  export_state
else
  export_state
  record_playback
fi
echo "played for ${played} s between the two presses of Space"

ffmpeg -loglevel error -y -i "$work/song_master.wav" -ar 44100 -c:a pcm_f32le "$work/export-44100.wav"
"$compare" "$work/recording.wav" "$work/export-44100.wav" "$played" || fail "the recording differs from the export"
echo "1 passed, 0 failed"
