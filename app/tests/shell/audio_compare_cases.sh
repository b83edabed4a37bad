#!/usr/bin/env bash
# Holds velmar-audio-compare to the faults the sound-server test is there to catch, on recordings
# made by ffmpeg from a generated song (the "export"): the song delayed by half a second, 10.5 s
# of it, then silence, as the monitor records a clean play and pause. Each row is one fault, or one
# side of a bound, with the check that must name it (or pass). Skips (status 77) only when ffmpeg
# is missing.
# Usage: audio_compare_cases.sh DEMO_SONG_TOOL AUDIO_COMPARE_TOOL
set -euo pipefail
command -v ffmpeg >/dev/null 2>&1 || { echo "ffmpeg is missing (scripts/install-deps.sh): skipped"; exit 77; }
demo_song="$1"
compare="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$demo_song" "$work/export.wav" --seconds 12 >/dev/null

# Writes $work/$1.wav: the export through the filter chain $2 (before the play's delay), then the
# half second of silence before the play, 10.5 s played and $3 s of silence after the pause.
recording() {
  local chain="${2:+$2,}"
  ffmpeg -loglevel error -y -i "$work/export.wav" \
    -af "${chain}atrim=0:10.5,adelay=500|500,apad=pad_dur=$3" -c:a pcm_f32le "$work/$1.wav"
}
recording clean "" 1.3
recording quieter-0.4 "volume=-0.4dB" 1.3
recording louder-0.6 "volume=0.6dB" 1.3
# A 44.1 kHz song sent unconverted to a 48 kHz device: 8.8 % fast and high.
recording unconverted "asetrate=48000,aresample=44100" 1.3
recording short-tail "" 0.2
# 20 ms of silence at 5 s (the server ran dry), then the rest of the passage, 20 ms late.
ffmpeg -loglevel error -y -i "$work/export.wav" -filter_complex \
  "[0]atrim=0:5[a];[0]atrim=5:10.48,asetpts=PTS-STARTPTS,adelay=20|20[b];[a][b]concat=n=2:v=0:a=1,adelay=500|500,apad=pad_dur=1.3" \
  -c:a pcm_f32le "$work/dropout.wav"
# The song plays on for 1.2 s past the pause.
ffmpeg -loglevel error -y -i "$work/export.wav" -af "atrim=0:11.7,adelay=500|500,apad=pad_dur=0.1" \
  -c:a pcm_f32le "$work/plays-on.wav"

passed=0
failed=0
# Row: recording, expected exit status, the text its report must hold.
row() {
  local name="$1" expected="$2" text="$3" status=0
  "$compare" "$work/$name.wav" "$work/export.wav" 10.5 >"$work/$name.out" 2>&1 || status=$?
  if [ "$status" = "$expected" ] && grep -qF -- "$text" "$work/$name.out"; then
    passed=$((passed + 1))
    echo "ok: $name (status $status: $text)"
  else
    failed=$((failed + 1))
    echo "FAIL: $name: status $status (expected $expected), report without \"$text\":"
    sed 's/^/    /' "$work/$name.out"
  fi
}
row clean 0 "ok: short-term loudness within"
row quieter-0.4 0 "ok: short-term loudness within -0.40 LU"
row louder-0.6 1 "FAIL: short-term loudness within 0.60 LU"
row unconverted 1 "FAIL: the recording's spectrum matches the export's at frequency scale 1.08"
row dropout 1 "FAIL: the recording moved against the export: +20.0 ms at 5.0 s"
row short-tail 1 "FAIL: 0.20 s of digital silence recorded after the pause"
row plays-on 1 "FAIL: played 11.70 s of the song for 10.50 s"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
