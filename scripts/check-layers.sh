#!/usr/bin/env bash
# Fails when an engine source file includes a header from a layer above its own or from a sibling
# folder of the same rank. Layers, lowest first; a folder may include its own folder and lower ranks.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT/engine/src"
grep -rn --include='*.h' --include='*.cpp' '#include "' . | sed 's|^\./||' | awk '
BEGIN {
  split("core:0 text:1 io:2 dsp:2 processors:3 restore:4 analysis:4 advice:5 plan:6 render:7 smart:8 review:9 commands:10 worker:11 cli:12", pairs, " ")
  for (i in pairs) { split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
  status = 0
}
{
  file = $0; sub(/:.*/, "", file)
  header = $0; sub(/^[^"]*#include "/, "", header); sub(/".*/, "", header)
  from = file; sub(/\/.*/, "", from)
  to = header; sub(/\/.*/, "", to)
  if (from == to) next
  if (!(from in rank)) { print "unknown layer: " from > "/dev/stderr"; exit 2 }
  if (!(to in rank)) { print "unknown layer: " to " (in " file ")" > "/dev/stderr"; exit 2 }
  if (rank[to] >= rank[from]) { print "upward include: " file " -> " header; status = 1 }
}
END { exit status }'
