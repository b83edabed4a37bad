#!/usr/bin/env bash
# The gallery's checks, in two steps CTest runs as separate tests:
#   check_gallery.sh render PROGRAM FOLDER SHARD SHARDS  runs velmar-gallery into a fresh FOLDER for one
#                                                        shard of the sheet groups;
#   check_gallery.sh check FOLDER...                     checks that every kit sheet is a non-empty PNG in
#                                                        one of the shards' folders.
set -euo pipefail
if [ "${1:-}" = render ]; then
  rm -rf "$3"
  exec "$2" "$3" "$4" "$5"
fi
[ "${1:-}" = check ] || { echo "usage: check_gallery.sh render PROGRAM FOLDER SHARD SHARDS | check FOLDER..." >&2; exit 2; }
shift
folders=("$@")
status=0
for sheet in kit-surfaces kit-panel-headers kit-disclosure kit-chips kit-pills kit-tooltips kit-glyphs \
    kit-state-panels kit-options-button kit-progress-card kit-toasts kit-meter-chrome \
    kit-knob kit-knob-entry kit-fade-envelope kit-preset-name-sheet main-compressor-tiles \
    viz-waveform viz-repair-canvas viz-loudness-meter-expanded viz-loudness-meter-compact \
    viz-loudness-meter-essential viz-loudness-track viz-spectrum viz-stereo-field viz-clarity-activity \
    viz-gain-reduction main-fade-controls shell-main-window \
    shell-tool-windows shell-meters-window main-transport-row main-input-signal main-output-device-picker \
    main-source-comparison export-codec-preview review-delivery review-full-song review-compare-strengths main-root main-workspaces main-window-header main-status-bar \
    main-waveform-card main-listening-consoles guided-playback-bar guided-notes-window \
    shell-app-icon shell-recovery-offer guided-workspace guided-finish-bar guided-details studio-frame studio-labels \
    studio-quick-controls studio-toolbar studio-changed-controls studio-comparison-differences studio-tone-tab tone-eq-plot tone-eq-card tone-dynamic-eq studio-temporal-panel stereo-detail-panel direction-card direction-popovers smart-check-panel \
    stereo-card stereo-controls color-analog-depth color-single-band-spectrum color-card dynamics-card dynamics-bass-meter stems-card stem-editor stem-repair-views character-card character-fixed-cuts character-strips character-panels character-panels-compact character-panels-wide loudness-tab loudness-console \
    stems-resonance-tab stems-repair-tab stems-repair-tab-history stems-repair-history-editor \
    home-import-question home-recent-sessions home-quick-find home-first-run history-change-history help-guide headphones-window headphones-pill headphones-picker \
    reference-window reference-summary reference-passages album-window album-track-editor repair-tools-panel repair-tool-card repair-unavailable-panel repair-artifacts-tab repair-uncompress-tab repair-diagnose-tab repair-history repair-operation-editor repair-workbench review-workspace translation-check; do
  file=""
  for folder in "${folders[@]}"; do
    if [ -s "$folder/$sheet.png" ]; then file="$folder/$sheet.png"; fi
  done
  if [ -z "$file" ]; then
    echo "missing or empty: $sheet.png" >&2
    status=1
  elif [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "not a PNG: $file" >&2
    status=1
  fi
done
exit "$status"
