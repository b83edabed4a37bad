#!/usr/bin/env bash
# Checks that a change which must not alter results left every engine output byte for byte as it
# was. The first run captures the outputs of tools/capture_outputs.sh into BEFORE_DIR (keep it
# outside the clone); every later run captures them again and compares with `diff -r`, the
# engine logs and bench timings excepted. Exits 0 when equal, 1 with the differing files named.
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
if diff -r -q --exclude=logs "$BEFORE" "$AFTER"; then
  echo "identical: $(ls "$BEFORE" | grep -vc '^logs$') captures"
  rm -rf "$AFTER"
else
  echo "outputs differ (new captures kept in $AFTER)" >&2
  exit 1
fi
