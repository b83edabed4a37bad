#!/usr/bin/env bash
# Checks that a change which must not alter results left every engine output byte for byte as it
# was. The first run captures the outputs of tools/capture_outputs.sh into BEFORE_DIR (keep it
# outside the clone); every later run captures them again and compares with `diff -r`, the
# engine logs and bench timings excepted. Exits 0 when equal, 1 with the differing files named
# and, for each, what changed: the JSON values that differ (path, before -> after), for audio
# the bytes that differ and where they start, and the engine log lines that one run wrote and
# the other did not (the corrections, trims and notes that explain a changed render).
#
#   scripts/compare-outputs.sh BEFORE_DIR [BUILD_DIR]
#
# Builds nothing: BUILD_DIR (default build/) must hold velmar-engine, velmar-demo-song and
# velmar-bench of the tree to check.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BEFORE="${1:?usage: compare-outputs.sh BEFORE_DIR [BUILD_DIR]}"
BUILD_DIR="${2:-$ROOT/build}"

if [ ! -d "$BEFORE" ] || [ -z "$(ls -A "$BEFORE" 2>/dev/null)" ]; then
  "$ROOT/tools/capture_outputs.sh" "$BEFORE" "$BUILD_DIR"
  echo "captured the reference outputs in $BEFORE"
  exit 0
fi

AFTER="$(mktemp -d "${TMPDIR:-/tmp}/velmar-outputs-after.XXXXXX")"
"$ROOT/tools/capture_outputs.sh" "$AFTER" "$BUILD_DIR"
if diff -r -q --exclude=logs "$BEFORE" "$AFTER" >/dev/null; then
  echo "identical: $(ls "$BEFORE" | grep -vc '^logs$') captures"
  rm -rf "$AFTER"
  exit 0
fi

# The leaf values of two JSON documents that differ: "path: before -> after", at most 12.
json_changes() {
  jq -rn --slurpfile a "$1" --slurpfile b "$2" '
    def leaves($d): [$d | paths(type != "object" and type != "array")];
    ($a[0]) as $x | ($b[0]) as $y
    | (leaves($x) + leaves($y) | unique) as $paths
    | [$paths[] | . as $p | select(($x | getpath($p)) != ($y | getpath($p)))] as $changed
    | ($changed[:12][] | . as $p
       | "      \($p | map(tostring) | join(".")): \($x | getpath($p) | tojson) -> \($y | getpath($p) | tojson)"),
      (if ($changed | length) > 12 then "      ... \(($changed | length) - 12) more values" else empty end)' 2>/dev/null ||
    echo "      (not readable as JSON: $({ diff "$1" "$2" || true; } | grep -c '^[<>]' || true) lines differ)"
}

changed=0
while IFS= read -r name; do
  changed=$((changed + 1))
  before="$BEFORE/$name" after="$AFTER/$name"
  if [ ! -e "$before" ] || [ ! -e "$after" ]; then
    echo "  $name: only in $([ -e "$before" ] && echo before || echo after)"
    continue
  fi
  case "$name" in
    *.json)
      echo "  $name:"
      json_changes "$before" "$after" ;;
    *.jsonl)
      echo "  $name:"
      paste -d '\n' "$before" "$after" | awk 'NR % 2 { b = $0; next } b != $0 { print (NR / 2) }' | while read -r line; do
        echo "    line $line:"
        json_changes <(sed -n "${line}p" "$before") <(sed -n "${line}p" "$after")
      done ;;
    *.wav)
      bytes="$(cmp -l "$before" "$after" 2>/dev/null | wc -l || true)"
      first="$(cmp "$before" "$after" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p' || true)"
      sizes="$(stat -c %s "$before") -> $(stat -c %s "$after") bytes"
      echo "  $name: $bytes bytes differ from byte ${first:-?} on ($sizes); its report says why" ;;
    *)
      echo "  $name:"
      { diff "$before" "$after" || true; } | head -8 | sed 's/^/      /' ;;
  esac
done < <({ diff -r -q --exclude=logs "$BEFORE" "$AFTER" || true; } |
  sed -n -e "s|^Files $BEFORE/\(.*\) and .* differ$|\1|p" -e "s|^Only in $BEFORE: \(.*\)$|\1|p" -e "s|^Only in $AFTER: \(.*\)$|\1|p")

# What the engine said differently: the log lines of one run that the other has not (counted).
if [ -f "$BEFORE/logs/engine.log" ] && [ -f "$AFTER/logs/engine.log" ]; then
  echo "engine log lines only before (<) or only after (>):"
  { diff <(sort "$BEFORE/logs/engine.log" | uniq -c) <(sort "$AFTER/logs/engine.log" | uniq -c) || true; } |
    { grep '^[<>]' || true; } | head -40 | sed 's/^/  /'
fi
echo "outputs differ: $changed captures (new captures kept in $AFTER)" >&2
exit 1
