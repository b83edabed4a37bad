#!/usr/bin/env bash
# Captures the engine's outputs for a fixed set of runs into OUT_DIR, so that a refactoring that
# must not change results can be checked byte for byte: run it on the tree before the change and
# after it, then `diff -r` the two folders.
#
#   tools/capture_outputs.sh OUT_DIR [BUILD_DIR]
#
# Needs the targets velmar-engine, velmar-demo-song and velmar-bench in BUILD_DIR (default build/).
# Captured: `master` reports and WAVs of the demo song with the default chain, with every stage
# on, with each limiter architecture and release, for a stem set and with `smart-verify`;
# `analyze` documents (Smart steps included) of three generated songs; the bench digests; the
# replies of a scripted `serve` session. Engine logs go to OUT_DIR/logs, which is not compared.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT_DIR="${1:?usage: capture_outputs.sh OUT_DIR [BUILD_DIR]}"
BUILD_DIR="${2:-$ROOT/build}"
ENGINE="$BUILD_DIR/engine/velmar-engine"
SONG_TOOL="$BUILD_DIR/tools/demo_song/velmar-demo-song"
BENCH="$BUILD_DIR/bench/velmar-bench"

mkdir -p "$OUT_DIR/logs"
# The reports name their input and output paths: two captures use the same work folder.
WORK="${WORK_DIR:-/tmp/velmar-capture-outputs}"
rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
LOG="$OUT_DIR/logs/engine.log"
: >"$LOG"
SRC="$WORK/src"
mkdir -p "$SRC" "$WORK/out"

"$SONG_TOOL" "$SRC/demo.wav" --seconds 30 --rate 44100 2>>"$LOG"
for seed in 1 2 3; do "$SONG_TOOL" "$SRC/song$seed.wav" --seconds 20 --rate 44100 --seed "$seed" 2>>"$LOG"; done
for seed in 4 5 6 7; do "$SONG_TOOL" "$SRC/stem$seed.wav" --seconds 12 --rate 48000 --seed "$seed" 2>>"$LOG"; done

master() {  # name, then the options after INPUT OUTPUT
  local name="$1"
  shift
  "$ENGINE" master "$SRC/demo.wav" "$WORK/out/$name.wav" "$@" >"$OUT_DIR/master_$name.json" 2>>"$LOG"
  cp "$WORK/out/$name.wav" "$OUT_DIR/master_$name.wav"
}

master default
master all_stages --intensity 0.8 --compression 0.6 --comp-mode punchy --compression-2 0.3 \
  --width-pct 120 --width-low-pct 80 --width-high-pct 130 --bass-mono 120 \
  --bass-control-amount 0.6 --bass-control-response tight --drive 0.4 --drive-character tube \
  --analog-depth 0.5 --analog-era tape --dyneq-low 0.5 --dyneq-mid 0.4 --dyneq-presence 0.6 --dyneq-high 0.3 \
  --impact-low-attack 0.4 --impact-mid-sustain -0.3 --clarity-amount 0.5 --soothe 0.5 --soothe-stereo side \
  --air 0.4 --de-mud 0.3 --de-ess 0.4 --sub-rumble 0.5 --click-pop 0.3 --harshness 0.4 \
  --resonance-notches "2500:8:-3,5000:6:-2:side" --limiter-push-db 1.5 --fade-in 0.5 --fade-out 1.0 \
  --fade-out-shape 0.5 --input-gain-db -1.0 --color-mix 0.8 \
  --precision-json '{"temporal":{"enabled":true}}' \
  --eq-json '[{"kind":"low_shelf","freq":100,"gain":1.5,"q":0.7},{"kind":"peak","freq":3000,"gain":-2,"q":1.2,"placement":"post"}]'
master multiband --saturator-multiband 1 --saturator-drive 0.3,0.5,0.2 --saturator-character tape,tube,warm \
  --saturator-mix 1,0.8,1 --dyneq-mode dynamic,balance,fixed,dynamic,dynamic,dynamic
master stages_off --tone-enabled 0 --stereo-enabled 0 --character-enabled 0 --color-enabled 0 \
  --dynamics-enabled 0 --loudness-enabled 0
for architecture in classic adaptive; do
  for release in clean punchy smooth; do
    master "limiter_${architecture}_$release" --limiter-architecture "$architecture" --limiter-release "$release" \
      --limiter-push-db 1.0 --target club
  done
done
master resampled_16bit --output-sample-rate 48000 --bitdepth 16 --target-lufs -12.5 --trim-start 1 --trim-end 2

stems="[{\"path\":\"$SRC/stem4.wav\",\"name\":\"Drums\",\"comp_amount\":0.5},"
stems+="{\"path\":\"$SRC/stem5.wav\",\"name\":\"Bass\",\"gain_db\":-2,\"eq\":[{\"kind\":\"peak\",\"freq\":200,\"gain\":-3,\"q\":1}]},"
stems+="{\"path\":\"$SRC/stem6.wav\",\"name\":\"Keys\",\"soothe\":0.4},"
stems+="{\"path\":\"$SRC/stem7.wav\",\"name\":\"Vox\"}]"
mkdir -p "$WORK/out/stems"
master stem_set --stems "$stems" --processed-stems-dir "$WORK/out/stems" --compression 0.5
for f in "$WORK"/out/stems/*.wav; do cp "$f" "$OUT_DIR/stem_processed_$(basename "$f")"; done

"$ENGINE" smart-verify "$SRC/demo.wav" "$WORK/out/verify.wav" --smart-allowed "dynamics,tone,loudness" \
  >"$OUT_DIR/smart_verify.json" 2>>"$LOG"

for seed in 1 2 3; do
  "$ENGINE" analyze "$SRC/song$seed.wav" --intent balanced >"$OUT_DIR/analyze_song$seed.json" 2>>"$LOG"
done
"$ENGINE" analyze "$SRC/song2.wav" --intent competitive --trim-start 1.5 >"$OUT_DIR/analyze_song2_loud.json" 2>>"$LOG"

# A worker session: two renders that resume from checkpoints, changes at each segment, a stem
# render, a failure, a bad line and a shutdown.
{
  echo "{\"id\":1,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s1.wav\"}"
  echo "{\"id\":2,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s2.wav\"}"
  echo "{\"id\":3,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s3.wav\",\"width_pct\":130}"
  echo "{\"id\":4,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s4.wav\",\"compression\":0.7,\"limiter_release\":\"smooth\"}"
  echo "{\"id\":5,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s5.wav\",\"dyneq_low\":0.5,\"bass_control_amount\":0.4,\"intensity\":0.7,\"fade_in\":1.5}"
  echo "{\"id\":51,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s51.wav\",\"intensity\":\"0.7\"}"
  echo "{\"id\":6,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s6.wav\",\"stems_json\":$(printf '%s' "$stems" | jq -Rs .)}"
  echo "{\"id\":7,\"input\":\"$SRC/demo.wav\"}"
  echo "not json"
  echo "{\"id\":8,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s8.wav\",\"limiter_architecture\":\"adaptive\",\"tone_enabled\":0,\"soothe_stereo\":\"mid\",\"soothe\":0.5}"
  echo "{\"id\":9,\"input\":\"$SRC/demo.wav\",\"output\":\"$WORK/out/s9.wav\",\"loudness_enabled\":true}"
  echo '{"cmd":"shutdown"}'
} | "$ENGINE" serve >"$OUT_DIR/serve_replies.jsonl" 2>>"$LOG"
# The failure's trace names source lines; keep only the reply's message.
jq -c 'del(.trace)' "$OUT_DIR/serve_replies.jsonl" >"$OUT_DIR/serve_replies_untraced.jsonl" || true
rm "$OUT_DIR/serve_replies.jsonl"
for n in 1 2 3 4 5 6 8; do cp "$WORK/out/s$n.wav" "$OUT_DIR/serve_s$n.wav"; done
grep -h "Render resumed" "$LOG" >"$OUT_DIR/serve_resumed.txt" || true

# Each stage's name and output hash, without the timings.
"$BENCH" 60 --digest 2>>"$LOG" | tee "$OUT_DIR/logs/bench.txt" |
  sed -nE 's/^(.{48}).* ([0-9a-f]{16})$/\1 \2/p' >"$OUT_DIR/bench_digest.txt"
echo "captured $(ls "$OUT_DIR" | wc -l) files in $OUT_DIR"
