#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own or from a sibling folder
# of the same rank. Layers, lowest first; a folder may include its own folder and lower ranks.
# Usage: scripts/check-layers.sh [engine|app]... (both when none is named).
#
# engine/src: one rank per folder.
# app/src: a folder is named by its first part, or by its first two for `model/`, `live/`,
# `playback/`, `document/` and `ui/` (`model/documents`, `live/stages`, `playback/engine`,
# `document/core`, `ui/kit`, `ui/viz`, `ui/tools`); the engine's `core/`, `text/` and `laws/` lie below the
# whole app. `headphones` (the correction profiles and rooms) sits above the stored documents and below
# playback monitoring, so `live/` never includes it. `document/core` (the model's façade) is the lowest document folder; its job folders
# rank beside each other above it and never include each other, but for two: `document/song`
# (whose new session cancels the full-song review and the Smart check), `document/stems` (whose reopened stem
# session reads its files through the session's sidecar gate) and `document/guided` (whose attention reads
# the full-song review and the Smart check) rank above the others. `document/app_model.h`, the
# façade `AppModel` that inherits every job's class, ranks above all of them; the source files of
# `document/` may include it (a job reaches another job's members only through the façade), its
# headers may not. `shell/`, the application object and the Velmar program, is the top. The source files directly in `ui/`
# (the gain match controls, placed by more than one window) rank below the main window. Every other
# `ui/<feature>/` folder (one window each) ranks above the main window, and features
# never include each other. A part of a feature that the feature's frame hosts is named by three
# parts and ranks between the main window and the features (`ui/studio/tone`, the Tone section's EQ
# plot, `ui/studio/direction`, the Direction card, `ui/studio/stereo`, the Stereo card, `ui/studio/color`, the Color section's parts, `ui/studio/loudness`, the Loudness tab, `ui/studio/dynamics`, the Dynamics card, `ui/studio/character`, the Character card, and `ui/studio/stems`, the Stems card: the Studio frame includes them, no other feature
# does, and they include no feature; the Stems card ranks just above the Tone plot, whose curve and
# filter rows its stem editor reuses). `ui/stem_repair`, the stem repair views that the stem editor places,
# ranks between the main window and those parts: any of them may include it, it includes none.
# `ui/studio/chips`, the chips and tiles that several Studio parts share (bypass chip, capsule switch,
# compressor stage tile), ranks just below the parts: they and the Studio frame include it, no other feature.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ENGINE_RANKS="core:0 laws:0 text:1 io:2 dsp:2 processors:3 restore:4 analysis:4 advice:5 plan:6 render:7 smart:8 review:9 commands:10 worker:11 cli:12"
APP_RANKS="core:0 laws:0 text:0 model/records:1 model/processing:2 model/reports:3 model/source:3 model/documents:4 headphones:4.5
  live/state:1 live/dsp:2 live/stages:3 live/render_path:4 live/mapping:4 bridge:5
  scheduling:6 playback/output:7 playback/loading:7 playback/monitoring:8 playback/engine:9
  exporting:10 smart:10 settings:11 document/core:12
  document/session:12.4 document/export:12.4 document/repair:12.4 document/smart:12.4 document/review:12.4
  document/album:12.4 document/recovery:12.4 document/song:12.6 document/stems:12.6 document/guided:12.6 document:12.8 ui/kit:13 ui/viz:14 ui/tools:15 ui/main:16 ui/stem_repair:16.2 ui/studio/chips:16.4 ui/studio/tone:16.5 ui/studio/direction:16.5 ui/studio/stereo:16.5 ui/studio/color:16.5 ui/studio/loudness:16.5 ui/studio/dynamics:16.5 ui/studio/character:16.5 ui/studio/stems:16.7 ui/*:17 ui:15.5 shell:18"

# check <source folder> <ranks> <folders named by two parts>
check() {
  (cd "$1" && grep -rn --include='*.h' --include='*.cpp' '#include "' . || true) | sed 's|^\./||' |
    awk -v ranks="$2" -v nested="$3" '
function layer(path,   parts, n, top) {
  n = split(path, parts, "/")
  top = parts[1]
  if (n >= 4 && (top "/" parts[2] "/" parts[3]) in rank) return top "/" parts[2] "/" parts[3]
  if (n >= 3 && index(" " nested " ", " " top " ")) {
    if ((top "/" parts[2]) in rank) return top "/" parts[2]
    if ((top "/*") in rank) return top "/*:" parts[2]
    return top "/" parts[2]
  }
  return top
}
function rankOf(name) {
  if (name in rank) return rank[name]
  sub(/:.*/, "", name)
  return rank[name]
}
function known(name,   base) {
  if (name in rank) return 1
  base = name; sub(/:.*/, "", base)
  return base != name && (base in rank)
}
BEGIN {
  n = split(ranks, pairs, /[ \n]+/)
  for (i = 1; i <= n; i++) { if (pairs[i] == "") continue; split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
  # A hosted part of a feature is included only by its own feature (and the shell above).
  hostOf["ui/studio/tone"] = "ui/*:studio"
  hostOf["ui/studio/direction"] = "ui/*:studio"
  hostOf["ui/studio/stereo"] = "ui/*:studio"
  hostOf["ui/studio/loudness"] = "ui/*:studio"
  hostOf["ui/studio/color"] = "ui/*:studio"
  hostOf["ui/studio/dynamics"] = "ui/*:studio"
  hostOf["ui/studio/character"] = "ui/*:studio"
  hostOf["ui/studio/stems"] = "ui/*:studio"
  hostOf["ui/studio/chips"] = "ui/*:studio"
  status = 0
}
{
  file = $0; sub(/:.*/, "", file)
  header = $0; sub(/^[^"]*#include "/, "", header); sub(/".*/, "", header)
  if (header !~ /\//) next
  from = layer(file)
  to = layer(header)
  if (from == to) next
  if (header == "document/app_model.h" && file ~ /^document\// && file ~ /\.cpp$/) next
  if (!known(from)) { print "unknown layer: " from " (" file ")" > "/dev/stderr"; exit 2 }
  if (!known(to)) { print "unknown layer: " to " (in " file ")" > "/dev/stderr"; exit 2 }
  if (rankOf(to) >= rankOf(from)) { print "upward include: " file " -> " header; status = 1 }
  else if ((to in hostOf) && from ~ /^ui\/\*:/ && from != hostOf[to]) { print "sideways include: " file " -> " header; status = 1 }
}
END { exit status }'
}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(engine app)
status=0
for part in "${parts[@]}"; do
  case "$part" in
    engine) check "$ROOT/engine/src" "$ENGINE_RANKS" "" || status=1 ;;
    app) check "$ROOT/app/src" "$APP_RANKS" "model live playback document ui" || status=1 ;;
    *) echo "usage: $0 [engine|app]..." >&2; exit 2 ;;
  esac
done
exit $status
