#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $BUILD_DIR) and runs each for the
# given number of seconds (default 60) on a copy of its seed corpus, at most $FUZZ_JOBS targets at
# once (default 3). Findings are written to build-fuzz/findings/<target>/; the run fails when any
# target reports one. Usage: scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${JOBS:-3}"
FUZZ_JOBS="${FUZZ_JOBS:-3}"
SECONDS_EACH="${1:-60}"
shift || true
TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then
  TARGETS=(fuzz_audio_loader fuzz_json_reader fuzz_eq_json fuzz_resonance_notches fuzz_precision_json
           fuzz_stems fuzz_analysis_json fuzz_noise_profile fuzz_worker_request)
fi

"$ROOT/scripts/install-deps.sh" --fuzz
CXX=clang++ BUILD_DIR="$BUILD_DIR" BUILD_TYPE=RelWithDebInfo JOBS="$JOBS" \
  "$ROOT/scripts/build.sh" -DVELMAR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
# Leaks inside system libraries that the engine cannot free are listed there.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/engine/fuzz/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_one() {
  local target="$1"
  local corpus="$BUILD_DIR/corpus/$target"
  local findings="$BUILD_DIR/findings/$target"
  mkdir -p "$corpus" "$findings"
  # The committed seeds are copied, so what a run learns never lands in the source tree.
  cp -n "$ROOT/engine/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  local dict=()
  if [ -f "$ROOT/engine/fuzz/$target.dict" ]; then dict=(-dict="$ROOT/engine/fuzz/$target.dict"); fi
  if "$BUILD_DIR/engine/fuzz/$target" "$corpus" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
       -timeout=20 -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$findings/" >"$BUILD_DIR/findings/$target.log" 2>&1; then
    echo "$target: no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/findings/$target.log" | awk '{print $2}') runs)"
  else
    echo "$target: FINDING, see $BUILD_DIR/findings/$target.log"
    return 1
  fi
}

status=0
pids=()
names=()
for target in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do sleep 1; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
exit "$status"
