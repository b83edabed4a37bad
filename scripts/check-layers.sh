#!/usr/bin/env bash
# Fails when an engine source file includes a header from a layer above its own.
# Layers, lowest first; a folder may include its own layer and any lower one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT/engine/src"
rank() {
  case "$1" in
    core) echo 0 ;; text) echo 1 ;; io) echo 2 ;; dsp) echo 2 ;;
    processors) echo 3 ;; restore) echo 4 ;; analysis) echo 4 ;;
    advice) echo 5 ;; plan) echo 6 ;; render) echo 7 ;; smart) echo 8 ;;
    review) echo 9 ;; commands) echo 10 ;; worker) echo 11 ;; cli) echo 12 ;;
    *) echo "unknown layer: $1" >&2; exit 2 ;;
  esac
}
status=0
while IFS= read -r line; do
  file="${line%%:*}"
  header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
  from="${file%%/*}"; to="${header%%/*}"
  [ "$from" = "$to" ] && continue
  if [ "$(rank "$to")" -gt "$(rank "$from")" ] || { [ "$(rank "$to")" -eq "$(rank "$from")" ] && [ "$from" != "$to" ]; }; then
    echo "upward include: $file -> $header"; status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '#include "' . | sed 's|^\./||')
exit $status
