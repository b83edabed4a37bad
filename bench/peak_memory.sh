#!/usr/bin/env bash
# Peak memory of `analyze` and `master` on a long generated song, each in its own engine
# process, read as the maximum resident set size that /usr/bin/time reports, beside the bounds
# the engine keeps: `analyze` within 1.5 x the decoded song + 100 MB, `master` with any stage
# or option within 1.25 x one double-precision copy of the song + 200 MB, the copy taken at the
# higher of the song's and the output's rates when --output-sample-rate changes it. Figures, not
# pass/fail; run by hand only (it takes minutes and several GB of memory at 60 minutes).
#
#   bash bench/peak_memory.sh [SECONDS]      (default 3600: a 60-minute 44.1 kHz stereo song)
#
# Rows: analyze (the generated song, and the same with dense highs); master with the default
# chain, with every stage on, with each limiter, with the multiband saturator (minimum and linear
# phase, revisions 1 and 3), with a 96 kHz output, and four stems of the song's length mastered
# together. ffmpeg makes the dense song.
# BUILD_DIR picks the build (default: build/ beside this folder). ONLY=analyze or ONLY=master
# runs that command's rows alone. ANALYZE_ARGS adds options to a second analyze row (for
# example ANALYZE_ARGS="--trim-start 30 --trim-end 10"). MASTER_ARGS adds options to
# a second master row (for example MASTER_ARGS="--trim-start 30"). STEMS=0 leaves the stems
# row out (four stems are held whole: over five times the song). The song and the masters
# are written to a temporary folder that is removed at the end.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
SECONDS_LONG="${1:-3600}"
ENGINE="$BUILD_DIR/engine/velmar-engine"
DEMO="$BUILD_DIR/tools/demo_song/velmar-demo-song"
TIME=/usr/bin/time

for program in "$ENGINE" "$DEMO"; do
    [[ -x "$program" ]] || { echo "peak_memory.sh: $program is not built" >&2; exit 2; }
done
[[ -x "$TIME" ]] || { echo "peak_memory.sh: $TIME is missing (Debian package 'time')" >&2; exit 2; }

WORK="$(mktemp -d /tmp/velmar_peak_memory_XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

SONG="$WORK/song.wav"
"$DEMO" "$SONG" --seconds "$SECONDS_LONG" >/dev/null
RATE=44100
# The decoded song as the engine holds it: two channels of 64-bit samples.
SONG_KB=$(( SECONDS_LONG * RATE * 2 * 8 / 1024 ))
printf 'song: %s s stereo at %d Hz; decoded as 64-bit samples %d kB\n' "$SECONDS_LONG" "$RATE" "$SONG_KB"
# The bounds in kB: analyze 1.5 x song + 100 MB, master 1.25 x song + 200 MB.
ANALYZE_BOUND_KB=$(( SONG_KB * 3 / 2 + 100000000 / 1024 ))
MASTER_BOUND_KB=$(( SONG_KB * 5 / 4 + 200000000 / 1024 ))
# A 96 kHz output: the copy at the output's rate, the higher one.
OUTPUT_RATE=96000
MASTER_96K_BOUND_KB=$(( SECONDS_LONG * OUTPUT_RATE * 2 * 8 / 1024 * 5 / 4 + 200000000 / 1024 ))
printf 'bounds: analyze %d kB, master %d kB, master at %d Hz %d kB\n' "$ANALYZE_BOUND_KB" "$MASTER_BOUND_KB" \
    "$OUTPUT_RATE" "$MASTER_96K_BOUND_KB"
printf '%-34s %12s %9s %9s %8s %9s %7s\n' "command" "max RSS kB" "GB" "GiB" "x song" "wall s" "bound"

# Runs the engine with the given arguments and prints one row named $1, measured against the
# bound in kB $2.
row() {
    local name="$1"
    local bound="$2"
    shift 2
    local log="$WORK/time.log"
    local start end
    start=$(date +%s.%N)
    if ! "$TIME" -v -o "$log" "$ENGINE" "$@" >/dev/null 2>"$WORK/stderr.log"; then
        printf '%-34s failed: %s\n' "$name" "$(tail -n 1 "$WORK/stderr.log")"
        return
    fi
    end=$(date +%s.%N)
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    awk -v name="$name" -v kb="$kb" -v song="$SONG_KB" -v start="$start" -v end="$end" -v bound="$bound" 'BEGIN {
        printf "%-34s %12d %9.2f %9.2f %8.2f %9.1f %7s\n", name, kb, kb * 1024 / 1e9, kb / 1048576, kb / song,
            end - start, kb <= bound ? "within" : "OVER"
    }'
}

# Every stage of the chain switched on (the bench's "every stage on" set).
EVERY_STAGE=(--compression-2 0.4 --bass-control-amount 0.5 --drive 0.4 --analog-depth 0.5
    --dyneq-low 0.5 --dyneq-low-mid 0.5 --dyneq-mid 0.5 --dyneq-presence 0.5 --dyneq-high-mid 0.5 --dyneq-high 0.5
    --soothe 0.5 --air 0.5 --clarity-amount 0.5 --de-mud 0.4 --de-ess 0.4 --sub-rumble 0.4 --click-pop 0.4
    --harshness 0.4 --width-pct 120 --width-high-pct 130 --bass-mono 100 --impact-low-attack 0.4
    --impact-high-sustain -0.3 --resonance-notches 3150:8:3:mid --limiter-push-db 1 --fade-in 1 --fade-out 3
    --precision-json '{"temporal": {"enabled": true, "transient": {"bassDB": 1.0}}, "stereo": {"recoverEnabled": true}}')
MULTIBAND=(--saturator-multiband 1 --saturator-drive 0.5,0.4,0.3)

ONLY="${ONLY:-}"
if [[ -z "$ONLY" || "$ONLY" == analyze ]]; then
    row "analyze" "$ANALYZE_BOUND_KB" analyze "$SONG"
    # Dense high-frequency content, as much real music has and the generated song lacks: the
    # song with hi-hat-like bursts of high-passed white noise and pink noise, 24-bit. Its Smart
    # suggestion switches on the band-bank stages, which the passage renders then run at once.
    DENSE="$WORK/dense.wav"
    ffmpeg -v error -y -i "$SONG" \
        -f lavfi -i "anoisesrc=color=white:amplitude=0.5:duration=$SECONDS_LONG:sample_rate=$RATE:seed=3" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.4:duration=$SECONDS_LONG:sample_rate=$RATE:seed=5" \
        -filter_complex "[1:a]highpass=f=5000,tremolo=f=8:d=0.9,aformat=channel_layouts=mono[h];[2:a]aformat=channel_layouts=mono[p];[h][p]join=inputs=2:channel_layout=stereo[n];[0:a][n]amix=inputs=2:weights=1 0.8:normalize=0,alimiter=limit=0.9[out]" \
        -map "[out]" -c:a pcm_s24le "$DENSE"
    row "analyze, dense highs (24-bit)" "$ANALYZE_BOUND_KB" analyze "$DENSE"
    rm -f "$DENSE"
    if [[ -n "${ANALYZE_ARGS:-}" ]]; then
        # shellcheck disable=SC2086  # the options are meant to split into words
        row "analyze $ANALYZE_ARGS" "$ANALYZE_BOUND_KB" analyze "$SONG" $ANALYZE_ARGS
    fi
fi
[[ -z "$ONLY" || "$ONLY" == master ]] || exit 0
row "master (default chain)" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav"
row "master, every stage on" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" "${EVERY_STAGE[@]}"
row "master, classic limiter" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" --limiter-architecture classic
row "master, adaptive limiter" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" --limiter-architecture adaptive
row "master, multiband saturator" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" "${MULTIBAND[@]}"
row "master, every stage + multiband" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" "${EVERY_STAGE[@]}" \
    "${MULTIBAND[@]}" --limiter-architecture adaptive
row "master, linear-phase multiband" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" "${MULTIBAND[@]}" \
    --saturator-linear-phase 1
row "master, linear-phase multiband r3" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" "${MULTIBAND[@]}" \
    --saturator-linear-phase 1 --processing-revision 3
row "master, 96 kHz output" "$MASTER_96K_BOUND_KB" master "$SONG" "$WORK/master.wav" --output-sample-rate "$OUTPUT_RATE"
if [[ -n "${MASTER_ARGS:-}" ]]; then
    # shellcheck disable=SC2086  # the options are meant to split into words
    row "master $MASTER_ARGS" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master_args.wav" $MASTER_ARGS
fi
# Stems: four songs of the same length (other seeds) summed and mastered together. The bound
# stays that of one song: the stems are the song's parts.
[[ "${STEMS:-1}" != 0 ]] || exit 0
STEMS_JSON="["
for seed in 2 3 4 5; do
    "$DEMO" "$WORK/stem$seed.wav" --seconds "$SECONDS_LONG" --seed "$seed" >/dev/null
    STEMS_JSON+="{\"path\": \"$WORK/stem$seed.wav\", \"name\": \"Stem $seed\", \"gain_db\": -6.0}"
    [[ $seed == 5 ]] || STEMS_JSON+=", "
done
STEMS_JSON+="]"
row "master, four stems" "$MASTER_BOUND_KB" master "$SONG" "$WORK/master.wav" --stems "$STEMS_JSON"
