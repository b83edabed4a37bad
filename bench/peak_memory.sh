#!/usr/bin/env bash
# Peak memory of `analyze` and `master` on a long generated song, each in its own engine
# process, read as the maximum resident set size that /usr/bin/time reports. Figures, not
# pass/fail; run by hand only (it takes a few minutes and several GB of memory).
#
#   bash bench/peak_memory.sh [SECONDS]      (default 3600: a 60-minute 44.1 kHz stereo song)
#
# BUILD_DIR picks the build (default: build/ beside this folder). ONLY=analyze or ONLY=master
# runs that command's rows alone. ANALYZE_ARGS adds options to a second analyze row (for
# example ANALYZE_ARGS="--trim-start 30 --trim-end 10"). MASTER_ARGS adds options to
# a second master row (for example MASTER_ARGS="--trim-start 30"). The song and the masters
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
printf '%-34s %12s %9s %9s %8s %9s\n' "command" "max RSS kB" "GB" "GiB" "x song" "wall s"

# Runs the engine with the given arguments and prints one row named $1.
row() {
    local name="$1"
    shift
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
    awk -v name="$name" -v kb="$kb" -v song="$SONG_KB" -v start="$start" -v end="$end" 'BEGIN {
        printf "%-34s %12d %9.2f %9.2f %8.2f %9.1f\n", name, kb, kb * 1024 / 1e9, kb / 1048576, kb / song, end - start
    }'
}

ONLY="${ONLY:-}"
if [[ -z "$ONLY" || "$ONLY" == analyze ]]; then
    row "analyze" analyze "$SONG"
    if [[ -n "${ANALYZE_ARGS:-}" ]]; then
        # shellcheck disable=SC2086  # the options are meant to split into words
        row "analyze $ANALYZE_ARGS" analyze "$SONG" $ANALYZE_ARGS
    fi
fi
[[ -z "$ONLY" || "$ONLY" == master ]] || exit 0
row "master (default chain)" master "$SONG" "$WORK/master.wav"
if [[ -n "${MASTER_ARGS:-}" ]]; then
    # shellcheck disable=SC2086  # the options are meant to split into words
    row "master $MASTER_ARGS" master "$SONG" "$WORK/master_args.wav" $MASTER_ARGS
fi
