#!/usr/bin/env bash
# Tries Velmar as a new user would, on a virtual 1920 × 1200 X display (Xvfb), with the null audio
# backend. Screenshots go to OUT_DIR (default: BUILD_DIR/xvfb-look). Needs xvfb, xdotool and ffmpeg.
#
# scripts/xvfb-look.sh [BUILD_DIR] [OUT_DIR]
#   The tool windows: starts Velmar with a song (answering the import question with Return, then
#   walking the first-run introduction that follows it with Return to its end, which finishes it: the later
#   starts check that it stays away), opens
#   each of the twelve tools once from the Window menu with the keyboard, checks that each window
#   appears once (Translation Check closes Headphone Monitoring), moves the meters window, quits,
#   starts again and finds it where it was, shoots its meter and spectrum playing, its stereo field by band stopped and then
#   playing; then stores the window at 5000,5000 and finds it on screen. With VELMAR_LOOK_FAST set
#   (the CTest entry) it stops after the first start.
# scripts/xvfb-look.sh root [--minimum] [FILE...]
#   The main window's root: starts Velmar with the files (default: a generated demo song), shoots
#   the import question, answers it with Return (Smart Analysis), shoots the window every 0.2 s
#   while the song is analysed and loads, the first-run introduction over it (root-NN.png), then at the minimum size 1080 × 740
#   (root-minimum.png). With --minimum the window is at its minimum size before the answer, so the
#   progress card is shot there. BUILD_DIR and OUT_DIR come from the environment here.
# scripts/xvfb-look.sh import
#   The import screen as a new user first meets it: starts Velmar with no file and shoots the
#   window at 1280 × 828 (import-1280x828.png) and at its minimum 1080 × 740 (import-minimum.png).
# scripts/xvfb-look.sh workspace
#   The two workspaces: starts Velmar with the demo song (Smart Analysis), shoots the first-run
#   introduction that follows the question (workspace-introduction.png) and closes it, shoots Guided
#   (workspace-guided.png), clicks the Warm style card and shoots the feedback line under the
#   choices (workspace-guided-warm.png), clicks Studio in the header's mode switch and shoots Studio once the
#   cross-fade is over (workspace-studio.png), expands its quick controls and rests the pointer on the
#   first tile (workspace-studio-quick.png); opens the Loudness tab (workspace-studio-loudness.png),
#   chooses Club (workspace-studio-loudness-club.png), measures the master from Guided's details
#   with the engine (workspace-loudness-guided.png) and back in Studio shows the delivery check,
#   collapsed (workspace-studio-loudness-measured.png) and open (workspace-studio-loudness-check.png);
#   then at the minimum 1080 × 740, where the Loudness cards stack (workspace-studio-minimum.png),
#   and Guided again there (workspace-guided-minimum.png).
# scripts/xvfb-look.sh guided
#   The Guided listening card: starts Velmar with the demo song (Smart Analysis), shoots the
#   Guided workspace with its card (guided-card.png), presses Ctrl+Shift+M and checks that the Listening
#   Notes window opens with the new note (guided-notes.png), shoots the finish bar once the
#   background Smart check is over (guided-finish.png), opens "Details & checks" at the end of the
#   card (guided-details.png), clicks "Measure master", waits for "Measuring master…" in the status
#   and shoots the measured delivery check and the bar's export step (guided-measured.png), then at
#   the minimum 1080 × 740 scrolls the workspace until the compact bar pins over it
#   (guided-pinned.png). With VELMAR_LOOK_FAST set it stops once the notes window has opened.
# scripts/xvfb-look.sh studio tone
#   The Studio's changed-controls filter: starts Velmar with the demo song as `workspace` does (the
#   introduction as studio-introduction.png), clicks the Warm style card in Guided
#   (studio-guided-warm.png), switches to Studio (studio-tone.png), clicks the Tone tab
#   (studio-tone-tab.png), plays (studio-tone-playing.png: the analyzer under the curve), drags the
#   Mid node up (studio-tone-dragging.png: curve and guidance line follow), pauses, clicks
#   the section toolbar's "Changed controls", and shoots the list of the
#   moved Tone controls (studio-tone-changed.png). The click points are measured at the launch size;
#   STUDIO_TONE_TAB_X/Y and STUDIO_CHANGED_FROM_RIGHT/STUDIO_CHANGED_Y and STUDIO_MID_NODE_X/Y override them.
# scripts/xvfb-look.sh studio tone-match
#   The Tone tab's Spectrum Match and Stem EQ: starts Velmar with the demo song (Smart Analysis),
#   switches to Studio and clicks the Tone tab (studio-tone-match-tab.png), wheels down to the
#   Spectrum Match card (studio-tone-match-panel.png), clicks "Show" and wheels to its capture
#   columns (studio-tone-match-shown.png), clicks "Load" and types a generated pink-noise reference
#   into the audio panel (studio-tone-match-load-panel.png), waits for "Reference loaded"
#   (studio-tone-match-loaded.png), captures the source and then the reference passage
#   (studio-tone-match-columns.png, and the graph with both lines and the flat curve:
#   studio-tone-match-captured.png), switches matching on (studio-tone-match-on.png: the match
#   curve), then wheels back up and chooses Stem EQ: the disabled Prepare with the missing-runtime
#   note (studio-tone-stem-eq.png). MATCH_* and STEM_EQ_SWITCH_X/Y override the click points.
# scripts/xvfb-look.sh stems
#   A stem session from the command line: three generated songs as arguments, the import question
#   (stems-question.png) answered with Return, then the window every 0.2 s while the stems are
#   summed and analysed (stems-NN.png); then clicks Studio and the Stems tab (STEMS_TAB_X/Y) and
#   shoots the card with its rows and footer (stems-card.png), clicks the second row's S
#   (STEMS_SOLO_X/Y) and shoots "Soloing 1/3" (stems-soloed.png), then wheels down to the footer
#   (stems-footer.png); wheels back up, opens the soloed Bass stem's editor from its processing
#   pill (STEMS_EDIT_RIGHT from the right edge, STEMS_EDIT_Y; stems-editor.png), drags the Mid bell
#   of its EQ curve 6 dB up (STEMS_BELL_X/Y, STEMS_BELL_DB_PX points a step; stems-editor-bell.png:
#   the mix changes as it moves) and undoes it with one Ctrl+Z (stems-editor-undone.png); then the
#   Vocals stem's Repair tab (stems-repair-tab.png), De-Click typed to 40 % (stems-repair-declick.png),
#   "Preview" in the mix (stems-repair-preview.png), "Apply to Whole Stem" adding pass 1
#   (stems-repair-applied.png) and "Undo Last" removing it (stems-repair-undone.png); see
#   stems_repair_walk for its checks and points. BUILD_DIR and OUT_DIR come from the environment here too.
# scripts/xvfb-look.sh studio stereo
#   The Stereo tab: starts Velmar with a 20 s demo song (Smart Analysis) as `workspace` does, clicks
#   Studio in the header and shoots it (studio-stereo-direction.png), clicks the Stereo tab and
#   shoots the card stopped (studio-stereo-stopped.png), plays with Space and shoots the band scope
#   after 1 and 2 s (studio-stereo-playing.png, studio-stereo-playing-2.png), then paused
#   (studio-stereo-paused.png), and the controls below it (studio-stereo-controls.png). With VELMAR_LOOK_FAST set it stops after the stopped card.
# scripts/xvfb-look.sh studio dynamic-eq
#   The Dynamic EQ section and the Transient / Sustain panel: as `studio stereo`, clicks the Tone tab,
#   wheels down to the Dynamic EQ section and shoots it stopped (studio-dynamic-eq-stopped.png),
#   clicks Solo on the Low tile (DYNEQ_SOLO_X, DYNEQ_SOLO_Y), plays and shoots its meter moving
#   (studio-dynamic-eq-playing.png, -playing-2.png), clicks the Low tile and shoots the advanced
#   detector (studio-dynamic-eq-advanced.png), then the Dynamics tab (DYNAMICS_TAB_X, DYNAMICS_TAB_Y)
#   with its Transient / Sustain panel (studio-dynamics-temporal.png). With VELMAR_LOOK_FAST set it
#   stops after the stopped section.
# scripts/xvfb-look.sh studio color
#   The Color tab: as `studio stereo`, then clicks the Color tab (COLOR_TAB_X, COLOR_TAB_Y) and
#   shoots it stopped (studio-color-stopped.png), scrolls to the Analog Depth module and shoots it
#   after 1 s of playing (studio-color-playing.png); then back at the card's header clicks its
#   "Multiband" chip (studio-color-multiband.png), shoots the band map playing
#   (studio-color-multiband-playing.png) and after dragging the mid band's drive up
#   (studio-color-multiband-drive.png).
# scripts/xvfb-look.sh studio dynamics
#   The Dynamics tab: as `studio stereo`, then clicks the Dynamics tab (DYNAMICS_TAB_X, DYNAMICS_TAB_Y)
#   and shoots it on Compression, where it opens (studio-dynamics-compression.png); wheels to the
#   stage tiles (studio-dynamics-tiles.png), types 40 into stage 1's AMOUNT (DYN_STAGE1_X,
#   DYN_STAGE1_Y: its value under the dial; studio-dynamics-stage1.png), plays and shoots the
#   readout after 1 s (studio-dynamics-playing.png), then each other sub-tab while playing
#   (studio-dynamics-low-end.png, -temporal.png, -impact.png; DYN_TAB_Y and DYN_<TAB>_X), each also
#   wheeled down to its lower part (studio-dynamics-<tab>-lower.png).
# scripts/xvfb-look.sh studio character
#   The Character tab as a new user meets it: starts Velmar with 20 s of pink noise and a steady
#   3 kHz tone (made with ffmpeg), clicks Studio and the Character tab (CHARACTER_TAB_X/Y) and
#   shoots the card (studio-character.png), clicks its Resonance chip (CHARACTER_RESONANCE_X/Y:
#   the Smoothness panel, studio-character-smoothness.png), wheels to its dials
#   (-smoothness-dials.png), turns SMOOTH to 50 % with the keys (its dial: CHARACTER_SMOOTH_X/Y,
#   -smoothness-50.png) and plays (-smoothness-playing.png: LIVE REDUCTION reads a value), the "Fixed Cuts" card
#   (CHARACTER_FIXED_X/Y, studio-character-fixed-cuts.png), "Analyze" (CHARACTER_ANALYZE_X/Y),
#   waits for the engine's scan (studio-character-proposals.png) and clicks the first proposal's
#   "Cut" (CHARACTER_CUT_X/Y, studio-character-cut.png); before Resonance it turns every Cleanup
#   amount to OFF with the keys and DE-MUD up to 9 % (CLEANUP_<DIAL>_XY, the dials wheeled into view:
#   studio-character-cleanup-de-mud.png), visits the Air chip
#   (CHARACTER_AIR_X/Y, studio-character-air.png: the Cleanup chip lit by DE-MUD) and the Clarity chip (CHARACTER_CLARITY_X,
#   studio-character-clarity.png). With VELMAR_LOOK_FAST set it stops after
#   the card.
# scripts/xvfb-look.sh home
#   Home, the question and Quick Find with fresh settings: starts Velmar with "Song Final Mix.wav",
#   shoots the question's two answer cards (home-question.png) and answers Smart Analysis, shoots
#   the first-run introduction (home-introduction.png), clicks its "Skip" and checks that the
#   finished introduction is stored, presses Ctrl+K, types "history" (home-quick-find.png) and
#   Return, and checks that the Change History window opens (home-history.png). Short enough to be
#   its own fast path: VELMAR_LOOK_FAST changes nothing here.
# scripts/xvfb-look.sh repair
#   The repair panel as a new user reaches it: starts Velmar with a generated 10 s tone with 20
#   clicks (the fast path: the 3 s demo song; null backend), clicks Studio in the header, then the listening console's "Repair" pill
#   (repair-on.png: the tools card under the waveform); then, in a block of its own, the history
#   and FIND & REPAIR walk below; then presses "Whole Track", raises DE-CLICK's AMOUNT to 50 % with the arrow keys, presses Preview
#   and waits for the engine's preview clip ("Previewing DE-CLICK." on the status line,
#   repair-preview.png: the "PREVIEW" chip), presses Apply and waits for the repaired source
#   (repair-applied.png: "REPAIRED" and "Undo"), then opens Window › Repair Workbench
#   (repair-workbench.png: the detached waveform card and the panel). The window is made 1280 × 1160 first; the click points are
#   measured from its top-left; REPAIR_STUDIO_X/Y, REPAIR_PILL_X/Y, REPAIR_WHOLE_X/Y,
#   REPAIR_KNOB_X/Y, REPAIR_PREVIEW_X/Y and REPAIR_APPLY_X/Y override them. With VELMAR_LOOK_FAST
#   set it stops once the panel shows.
#   The history and FIND & REPAIR walk: "Scan for Problems" (the engine's scan) must report
#   "Review 20 restoration candidates."
#   (repair-findings.png), the first finding is chosen (repair-finding-inspected.png) and applied
#   with "Apply repair", the wheel scrolls to the panel's foot (repair-history.png: SESSION
#   REPAIRS; REPAIR_HISTORY_NOTCHES, 4, the notches), its "Edit" opens the editor sheet,
#   whose Amount goes to 30 % (repair-editor.png), and "Update Repair" must end in "Repair history
#   updated. Later repairs were rebuilt." (repair-history-updated.png). REPAIR_SCAN_X/Y,
#   REPAIR_FINDING_X/Y, REPAIR_APPLY_FINDING_X/Y, REPAIR_EDIT_X/Y and REPAIR_AMOUNT_X/Y (from the
#   sheet's top-left) override its click points.
#   Then it starts again on a 12 s song whose right channel is 3 samples late (made here):
#   drags a region, zooms to it, shows the spectrogram, the Diagnose tab's fault and "Use
#   Correction" arming it, and the Uncompress tab's measured range (repair-region, -zoomed,
#   -spectrogram, -diagnose, -diagnose-armed and -uncompress.png; see repair_offset_walk).
# scripts/xvfb-look.sh review
#   The full-song review in the Review window: starts Velmar with a 10 s demo song (Smart
#   Analysis), opens the Review window from the Window menu, then presses "Review master" on the
#   Guided finish bar once the background Smart check is over, which shows the window's Full song
#   page; shoots it while the review renders and measures (review-running.png), waits for its
#   verdict (review-verdict.png) and opens "How this was checked" (review-method.png). Then the
#   selector's "Export sound" (review-sound.png) and "Render and Play": the preview file is
#   rendered and plays (review-sound-playing.png and, a second later, review-sound-later.png, which
#   must differ); then Window › Translation Check (translation-normal.png), "Car"
#   (translation-car.png) and Ctrl+W: the main window's headphone pill reads as before the check
#   (translation-before.png, translation-after.png). REVIEW_SOUND_X/Y, REVIEW_RENDER_X/Y,
#   TRANSLATION_CAR_X/Y (from the windows' top-left) and TRANSLATION_PILL_CROP (w:h:x:y on the
#   screen) override the points. With VELMAR_LOOK_FAST set it stops at the verdict.
# scripts/xvfb-look.sh smart
#   The Smart check on the Direction tab: starts Velmar with a 6 s demo song on the command line
#   (Smart Analysis), clicks Studio in the header (the Direction tab), shoots the settings check
#   strip while the background check runs (smart-running.png), waits for the engine's smart-verify
#   to end and shoots the strip's result (smart-result.png), scrolled into view.
# scripts/xvfb-look.sh help
#   The guide as a new user finds it: starts Velmar with no file, walks the introduction to its
#   end, presses F1 on the import screen
#   and checks that the guide's sheet opens (help-start.png), clicks each of the seven sections in
#   the sidebar with the pointer and shoots each page (help-<section>.png), then on Export clicks
#   the header's detach button and checks that the sheet closes and the guide's own window opens
#   (help-window-export.png, on the same section).
# scripts/xvfb-look.sh headphones
#   Headphone Monitoring as a new user meets it: starts Velmar with a 45 s demo song (Smart
#   Analysis), clicks its play button and the Guided playback bar's headphone pill
#   (headphones-pill-off.png) and checks that the Headphone Monitoring sheet opens
#   (headphones-sheet.png), clicks the "Car" room chip (headphones-car.png) and the header's
#   monitoring chip (headphones-car.png); on "Headphone setup" (headphones-setup.png) it imports an
#   AutoEq file by typing its path into the panel of "Import AutoEq…" (headphones-profile-panel.png,
#   headphones-profile-imported.png; the profile must reach the preferences), saves the setup as
#   the preset "Studio cans" through "Save preset…" and Return (stored, and the sheet fits again),
#   clears the profile (headphones-profile-cleared.png) and recalls the preset from the "Listening
#   presets" menu (headphones-presets-menu.png, headphones-preset-recalled.png), shoots "Monitor
#   levels" reading "Music matched" while the song plays on (headphones-levels.png), closes the
#   sheet with Escape and shoots the pill reading "Monitoring" (headphones-pill-monitoring.png).
#   The click points are measured from the windows' top-left at their first sizes; HP_PILL_X/Y,
#   HP_CAR_X/Y, HP_CHIP_FROM_RIGHT/HP_CHIP_Y, HP_SETUP_X/Y, HP_LEVELS_X, HP_IMPORT_FROM_RIGHT/Y,
#   HP_CLEAR_FROM_RIGHT, HP_SAVE_FROM_RIGHT, HP_PRESETS_X/Y override them.
# scripts/xvfb-look.sh compare
#   Compare strengths as a new user meets it: starts Velmar with a 20 s generated song (Smart
#   Analysis), opens "Compare strengths" from the Window menu (compare-open.png), presses Return to
#   render the three directions (compare-rendering.png), waits for the three masters in the private
#   temp folder (compare-prepared.png), clicks Bold's Listen (compare-bold-playing.png) and Use, and
#   checks the status log for "Applied Smart settings.". The click points are measured from the
#   window's top-left at its first size; COMPARE_LISTEN_X/Y and COMPARE_USE_X/Y override them.
# scripts/xvfb-look.sh reference
#   Reference & Versions as a new user meets it: starts Velmar with a 6 s demo song (Smart
#   Analysis), opens Reference & Versions from the Window menu and shoots it empty
#   (reference-window.png), clicks "Load…", types the path of a second generated song ("Night
#   Drive.wav") into the file panel (reference-panel.png) and waits for its analysis
#   (reference-loaded.png), clicks "Capture…" and saves version A with Return
#   (reference-captured.png), recalls it (reference-recalled.png); in Studio (reference-studio.png)
#   opens "Passages" (reference-passages.png), chooses "Draw on waveform", drags across the
#   waveform (reference-drawn.png), saves the passage, loops it from the popup
#   (reference-passage-looped.png, reference-passage-loop-band.png) and scrolls to the Direction
#   card's strip (reference-studio-strip.png). The click points are measured from the window's top-left at its first size;
#   REF_LOAD_X/Y, REF_CAPTURE_X/Y and REF_RECALL_X/Y override them. With VELMAR_LOOK_FAST set it
#   stops once the window has opened.
# scripts/xvfb-look.sh album
#   The Album / Batch Master window as a new user meets it: starts Velmar with a demo song, opens
#   the album window with Ctrl+Shift+B (album-empty.png), drops three generated songs on it one by
#   one from the file manager (velmar-x-input; album-dropped.png), chooses FLAC in the Format menu,
#   clicks "Analyze Album" and waits for the plan (album-planned.png), clicks "Master Album…",
#   types a folder into the folder panel (album-folder-panel.png) and waits for the job
#   (album-done.png): "01 …" to "03 …" must lie there as FLAC files the engine verified, and
#   "Reveal" is offered. The click points are measured from the window's top-left; ALBUM_CHIP_X/Y
#   (the footer's chip, from the bottom-right corner) and ALBUM_FORMAT_X/Y override them. With
#   VELMAR_LOOK_FAST set it stops once the dropped songs are listed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=tools
files=()
minimum=""
section=""
if [ "${1:-}" = studio ] && [ "${2:-}" = stereo ]; then
  mode=studio-stereo
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ] && [ "${2:-}" = tone-match ]; then
  mode=studio-tone-match
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ] && [ "${2:-}" = dynamic-eq ]; then
  mode=studio-dynamic-eq
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ] && [ "${2:-}" = dynamics ]; then
  mode=studio-dynamics
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ] && [ "${2:-}" = color ]; then
  mode=studio-color
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ] && [ "${2:-}" = character ]; then
  mode=studio-character
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = studio ]; then
  mode=studio
  section="${2:-tone}"
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = import ] || [ "${1:-}" = stems ] || [ "${1:-}" = workspace ] || [ "${1:-}" = guided ] ||
  [ "${1:-}" = home ] || [ "${1:-}" = review ] || [ "${1:-}" = smart ] ||
  [ "${1:-}" = help ] || [ "${1:-}" = reference ] || [ "${1:-}" = compare ] || [ "${1:-}" = album ] || [ "${1:-}" = headphones ] || [ "${1:-}" = repair ]; then
  mode="$1"
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
elif [ "${1:-}" = root ]; then
  mode=root
  shift
  if [ "${1:-}" = --minimum ]; then minimum=--minimum; shift; fi
  for file in "$@"; do files+=("$(realpath "$file")"); done
  build="${BUILD_DIR:-$ROOT/build}"
  out="${OUT_DIR:-$build/xvfb-look}"
else
  build="${1:-$ROOT/build}"
  out="${2:-$build/xvfb-look}"
fi
if [ -z "${VELMAR_LOOK_INNER:-}" ]; then
  for tool in Xvfb xdotool ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-deps.sh)"; exit 77; }
  done
  export VELMAR_LOOK_INNER=1
  if [ "$mode" = studio-stereo ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio stereo
  fi
  if [ "$mode" = studio-dynamics ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio dynamics
  fi
  if [ "$mode" = studio-color ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio color
  fi
  if [ "$mode" = studio-character ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio character
  fi
  if [ "$mode" = studio-dynamic-eq ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio dynamic-eq
  fi
  if [ "$mode" = studio-tone-match ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio tone-match
  fi
  if [ "$mode" = import ] || [ "$mode" = stems ] || [ "$mode" = workspace ] || [ "$mode" = guided ] ||
    [ "$mode" = home ] || [ "$mode" = review ] || [ "$mode" = smart ] ||
    [ "$mode" = help ] || [ "$mode" = reference ] || [ "$mode" = compare ] || [ "$mode" = album ] || [ "$mode" = headphones ] || [ "$mode" = repair ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" "$mode"
  fi
  if [ "$mode" = studio ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" studio "$section"
  fi
  if [ "$mode" = root ]; then
    BUILD_DIR="$build" OUT_DIR="$out" exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 \
      bash "$0" root $minimum ${files[@]+"${files[@]}"}
  fi
  exec bash "$ROOT/scripts/with-xvfb.sh" 1920x1200x24 bash "$0" "$build" "$out"
fi
velmar="$build/app/src/shell/Velmar"
# In a sanitized build (scripts/sanitize.sh) the programs started from here run without
# AddressSanitizer's strict string checks, which the system keyboard library fails inside Velmar
# at start (it reads keymap names past where the check expects them to end); the test programs
# keep them.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"; fi
demo="$build/engine/tools/velmar-demo-song"
[ -x "$demo" ] || demo="$(find "$build" -name velmar-demo-song -type f -perm -u+x | head -1)"
mkdir -p "$out"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/tmp"
mkdir -m 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export VELMAR_AUDIO_BACKEND=null VELMAR_STATUS_LOG="$work/status.log" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
# The Stereo tab is watched while the song plays: a longer song there.
song_seconds=3
[ "$mode" = studio-stereo ] && song_seconds=20
[ "$mode" = studio-color ] && song_seconds=20
[ "$mode" = studio-dynamics ] && song_seconds=20
[ "$mode" = studio-dynamic-eq ] && song_seconds=20
# The review is watched while it runs: a song long enough to see its stages.
[ "$mode" = review ] && song_seconds=10
[ "$mode" = smart ] && song_seconds=6
[ "$mode" = reference ] && song_seconds=6
[ "$mode" = compare ] && song_seconds=20
# The song plays on while the window is set up.
[ "$mode" = headphones ] && song_seconds=45
"$demo" "$work/Demo Song.wav" --seconds "$song_seconds" >/dev/null
# The repair walk's scan wants something to find: ten seconds of a 440 Hz tone with 20 clicks (the
# fast path stops before the scan and keeps the short demo song).
if [ "$mode" = repair ] && [ -z "${VELMAR_LOOK_FAST:-}" ]; then
  ffmpeg -loglevel error -y -f lavfi \
    -i "aevalsrc=0.25*sin(2*PI*440*t)+0.6*gt(n\,0)*eq(mod(n\,22857)\,0)*lte(n/22857\,20)|0.25*sin(2*PI*440*t)+0.6*gt(n\,0)*eq(mod(n\,22857)\,0)*lte(n/22857\,20):s=48000:d=10" \
    -c:a pcm_f32le "$work/Demo Song.wav"
fi
# The Character tab's scan and Smoothness want something to find: pink noise with a steady 3 kHz tone.
if [ "$mode" = studio-character ]; then
  ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=d=20:c=pink:a=0.12:seed=7" -f lavfi -i "sine=f=3000:d=20" \
    -filter_complex "[1:a]volume=0.25[t];[0:a][t]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo" \
    -ar 44100 -c:a pcm_s16le "$work/Demo Song.wav"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$ROOT/scripts/xvfb-windows.sh"
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1920x1200 -i "$DISPLAY" -frames:v 1 "$out/$1.png"; }
# Runs the command after $1 every 0.1 s until it succeeds, for at most $1 seconds; false when it
# never did. The limits are wide: a loaded machine or an instrumented build answers late, and a
# run waits only as long as the program takes.
wait_until() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
# Answers the import question with its recommended choice (Return: Smart Analysis).
answer_import_question() {
  local sheet=""
  for _ in $(seq 1 300); do
    sheet="$(visible_windows '^Analyze th' | head -1 || true)"
    [ -n "$sheet" ] && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  [ -n "$sheet" ] || fail "the import question never showed"
  [ -n "${1:-}" ] && shot "$1"
  # Typed as a user types (a key sent to one window leaves Qt's pointer handling behind).
  xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
  sleep 0.2
  xdotool key Return
}
# The first visible window whose name matches the pattern, waited for up to 5 s; empty when none.
visible_window() {
  local found=""
  for _ in $(seq 1 50); do
    found="$(visible_windows "$1" | head -1 || true)"
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
# Closes the first-run introduction with Return on each of its four pages (the last one's "Get
# Started" finishes it), as a new user not reading it
# would; it shows once the import question of the first start is answered. Later starts check that
# the finished introduction stays away.
introduction_done=""
close_introduction() {
  local sheet
  if [ -n "$introduction_done" ]; then
    for _ in $(seq 1 10); do
      [ -n "$(visible_windows '^Welcome to Velmar$')" ] && fail "the finished introduction came back"
      sleep 0.1
    done
    return 0
  fi
  sheet="$(visible_window '^Welcome to Velmar$')"
  [ -n "$sheet" ] || fail "the introduction never showed"
  [ -n "${1:-}" ] && shot "$1"
  xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
  sleep 0.2
  xdotool key Return Return Return Return
  for _ in $(seq 1 50); do
    if [ -z "$(visible_windows '^Welcome to Velmar$')" ]; then
      introduction_done=1
      return 0
    fi
    sleep 0.1
  done
  fail "Return left the introduction open"
}
start() {
  rm -f "$work/status.log"
  "$velmar" "$work/Demo Song.wav" 2>>"$work/velmar.err" &
  pid=$!
  answer_import_question
  for _ in $(seq 1 600); do
    if [ -f "$work/status.log" ] && grep -qE '^Demo Song.wav: (Loaded|Analyzed)' "$work/status.log"; then
      close_introduction "${1:-}"
      sleep 0.5
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  fail "the song never loaded"
}
tool_windows() { for w in $(visible_windows ' — Velmar$'); do xdotool getwindowname "$w"; done | sort; }
# Opens the Window menu's entry at position $1 (Quick Find is 1, the tools 2…13).
open_from_window_menu() {
  local main x y
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 25)) $((Y + 8)) click 1
  sleep 0.4
  # Velmar, File, Edit, Playback, Window: four steps right.
  for _ in 1 2 3 4; do xdotool key Right; sleep 0.1; done
  # The menu opens on its first entry.
  for _ in $(seq 2 "$1"); do xdotool key Down; sleep 0.05; done
  [ -n "${LOOK_DEBUG:-}" ] && shot "menu-$1"
  xdotool key Return
  sleep 0.6
}
# The meters window, waited for up to 5 s (a loaded machine maps it late).
meters_window() {
  local found
  found="$(visible_window '^Meters & Analyzers — Velmar$')"
  [ -n "$found" ] || fail "the meters window did not open"
  echo "$found"
}
quit() {
  local main question
  main="$(main_window)"
  # Without a window manager nothing takes the keyboard back from a sheet that closed: give it to
  # the main window.
  xdotool windowraise "$main" 2>/dev/null || true
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.2
  xdotool key ctrl+q
  # "Close Without Saving" for the unsaved song, once its question shows over the main window and
  # has the keyboard (a loaded machine or an instrumented build gives it the focus late).
  wait_until 30 question_or_end || fail "Ctrl+Q neither asked about the unsaved song nor quit"
  if ! velmar_ended; then
    question="$(visible_windows '^Velmar$' | grep -vx "$main" | head -1 || true)"
    wait_until 10 focus_on "$question" || fail "the question over the main window never took the keyboard"
    xdotool key Tab space
  fi
  # An instrumented build checks its whole heap for leaks on the way out.
  wait_until 60 velmar_ended || { shot quit-stuck; fail "Velmar did not quit"; }
  wait "$pid" || true
  pid=""
}
# The question over the main window: a second visible window titled "Velmar".
question_shows() { [ "$(visible_windows '^Velmar$' | wc -l)" -ge 2 ]; }
velmar_ended() { ! kill -0 "$pid" 2>/dev/null; }
question_or_end() { question_shows || velmar_ended; }
focus_on() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  return 1
}

if [ "$mode" = import ]; then
  "$velmar" 2>>"$work/velmar.err" &
  pid=$!
  for _ in $(seq 1 100); do [ -n "$(main_window)" ] && break; kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"; sleep 0.1; done
  main="$(main_window)"
  [ -n "$main" ] || fail "no main window"
  for size in "1280 828 import-1280x828" "1080 740 import-minimum"; do
    set -- $size
    xdotool windowsize --sync "$main" "$1" "$2" 2>/dev/null || xdotool windowsize "$main" "$1" "$2"
    sleep 0.8
    shot "$3"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    echo "the import screen at ${WIDTH}x$HEIGHT: $out/$3.png"
  done
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  exit 0
fi

if [ "$mode" = home ]; then
  "$demo" "$work/Song Final Mix.wav" --seconds 3 >/dev/null
  "$velmar" "$work/Song Final Mix.wav" 2>>"$work/velmar.err" &
  pid=$!
  sleep 0.6
  answer_import_question home-question
  sheet="$(visible_window '^Welcome to Velmar$')"
  [ -n "$sheet" ] || fail "the introduction never showed"
  sleep 0.4
  shot home-introduction
  # "Skip" sits at the sheet's bottom-leading corner, inside its 32-point margin.
  eval "$(xdotool getwindowgeometry --shell "$sheet")"
  xdotool mousemove $((X + 32 + 24)) $((Y + HEIGHT - 32 - 19)) click 1
  for _ in $(seq 1 50); do
    [ -n "$(visible_windows '^Welcome to Velmar$')" ] || break
    sleep 0.1
  done
  [ -n "$(visible_windows '^Welcome to Velmar$')" ] && fail "Skip left the introduction open"
  # The settings reach their file when Qt next writes them, a moment after the sheet closed.
  wait_until 30 grep -rqs 'didCompleteFirstRun=true' "$work/config" || fail "Skip did not store the finished introduction"
  # Quick Find waits for the song: once it is analysed, the window is free for it.
  for _ in $(seq 1 200); do
    grep -qE '^Song Final Mix.wav: Analyzed' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -qE '^Song Final Mix.wav: Analyzed' "$work/status.log" || fail "the song was never analysed"
  main="$(main_window)"
  [ -n "$main" ] || fail "no main window"
  # Without a window manager nothing takes the keyboard back from a sheet that closed, and under
  # load the focus given to the main window can arrive after the key: give it the focus and press
  # again, as a user would when nothing happened, three times at most.
  palette=""
  for _ in 1 2 3; do
    xdotool windowraise "$main"; sleep 0.2
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    sleep 0.3
    xdotool key ctrl+k
    for _ in $(seq 1 30); do
      palette="$(visible_windows '^Quick Find$' | head -1 || true)"
      [ -n "$palette" ] && break
      sleep 0.1
    done
    [ -n "$palette" ] && break
  done
  [ -n "$palette" ] || fail "Ctrl+K did not open Quick Find"
  xdotool windowactivate --sync "$palette" 2>/dev/null || xdotool windowfocus --sync "$palette" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 40 history
  sleep 0.4
  shot home-quick-find
  xdotool key Return
  history="$(visible_window '^Change History — Velmar$')"
  [ -n "$history" ] || fail "Return on \"history\" did not open Change History"
  sleep 0.5
  shot home-history
  echo "Change History opened from Quick Find: $out/home-history.png"
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  exit 0
fi

if [ "$mode" = headphones ]; then
  start headphones-introduction
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "the main window at $X,$Y ${WIDTH}x$HEIGHT"
  # The Guided playback bar's play button, then its pill right of the Gain Match chip.
  xdotool mousemove $((X + ${HP_PLAY_X:-156})) $((Y + ${HP_PLAY_Y:-397})) click 1
  sleep 0.6
  shot headphones-pill-off
  xdotool mousemove $((X + ${HP_PILL_X:-1017})) $((Y + ${HP_PILL_Y:-397})) click 1
  sheet="$(visible_window '^Headphone Monitoring$')"
  [ -n "$sheet" ] || fail "the headphone pill did not open Headphone Monitoring"
  sleep 0.6
  shot headphones-sheet
  eval "$(xdotool getwindowgeometry --shell "$sheet")"
  echo "the headphone sheet at ${WIDTH}x$HEIGHT"
  sheet_height=$HEIGHT
  # "Car": the second chip of the room grid's second row; then the header's monitoring chip.
  xdotool mousemove $((X + ${HP_CAR_X:-253})) $((Y + ${HP_CAR_Y:-532})) click 1
  sleep 0.4
  xdotool mousemove $((X + WIDTH - ${HP_CHIP_FROM_RIGHT:-200})) $((Y + ${HP_CHIP_Y:-43})) click 1
  sleep 1.5
  shot headphones-car
  [ -n "${VELMAR_LOOK_FAST:-}" ] || {
    # "Headphone setup": an AutoEq export typed into the open panel of "Import AutoEq…".
    printf '%s\n' 'Preamp: -6.2 dB' 'Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.71' \
      'Filter 2: ON PK Fc 2900 Hz Gain -3.1 dB Q 1.40' 'Filter 3: ON PK Fc 6200 Hz Gain 2.4 dB Q 3.00' \
      'Filter 4: ON HSC Fc 10000 Hz Gain -1.8 dB Q 0.71' > "$work/HD 650.txt"
    xdotool mousemove $((X + ${HP_SETUP_X:-339})) $((Y + ${HP_SETUP_Y:-223})) click 1
    sleep 0.8
    shot headphones-setup
    xdotool mousemove $((X + WIDTH - ${HP_IMPORT_FROM_RIGHT:-80})) $((Y + ${HP_IMPORT_Y:-290})) click 1
    panel="$(visible_window '^Choose an AutoEq ParametricEQ.txt file$')"
    [ -n "$panel" ] || fail "\"Import AutoEq…\" opened no file panel"
    sleep 0.5
    xdotool windowactivate --sync "$panel" 2>/dev/null || xdotool windowfocus --sync "$panel" 2>/dev/null || true
    xdotool type --delay 20 "$work/HD 650.txt"
    sleep 0.3
    shot headphones-profile-panel
    xdotool key Return
    sleep 1
    grep -rqs 'importedProfiles' "$work/config" || fail "the AutoEq profile was not stored"
    shot headphones-profile-imported
    # "Save preset…", a name and Return; then "Clear profile" and the preset recalled from the menu.
    xdotool mousemove $((X + WIDTH - ${HP_SAVE_FROM_RIGHT:-76})) $((Y + ${HP_PRESETS_Y:-117})) click 1
    sleep 0.4
    xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
    xdotool type --delay 20 "Studio cans"
    xdotool key Return
    sleep 1
    grep -rqs 'Studio cans' "$work/config" || fail "the listening preset was not stored"
    eval "$(xdotool getwindowgeometry --shell "$sheet")"
    [ "$HEIGHT" -le "$sheet_height" ] || fail "the sheet kept the closed name row's height ($HEIGHT)"
    xdotool mousemove $((X + WIDTH - ${HP_CLEAR_FROM_RIGHT:-170})) $((Y + ${HP_IMPORT_Y:-290})) click 1
    sleep 0.6
    shot headphones-profile-cleared
    xdotool mousemove $((X + ${HP_PRESETS_X:-83})) $((Y + ${HP_PRESETS_Y:-117})) click 1
    sleep 0.5
    shot headphones-presets-menu
    xdotool key Down Return
    sleep 0.8
    shot headphones-preset-recalled
    # "Monitor levels" while the song plays on: three seconds of audible music match it.
    xdotool mousemove $((X + ${HP_LEVELS_X:-547})) $((Y + ${HP_SETUP_Y:-223})) click 1
    sleep 4.5
    shot headphones-levels
    xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
    xdotool key Escape
    sleep 0.6
    [ -n "$(visible_windows '^Headphone Monitoring$')" ] && fail "Escape left the sheet open"
    shot headphones-pill-monitoring
  }
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = help ]; then
  "$velmar" 2>>"$work/velmar.err" &
  pid=$!
  for _ in $(seq 1 100); do [ -n "$(main_window)" ] && break; kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"; sleep 0.1; done
  main="$(main_window)"
  [ -n "$main" ] || fail "no main window"
  # The first start's introduction comes first (Return through its pages finishes it).
  close_introduction help-introduction
  sleep 0.3
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key F1
  guide="$(visible_window '^Velmar Guide$')"
  [ -n "$guide" ] || fail "F1 did not open the guide"
  sleep 0.5
  shot help-start
  eval "$(xdotool getwindowgeometry --shell "$guide")"
  echo "the guide's sheet at ${WIDTH}x$HEIGHT"
  # The sidebar rows: the header is 73 high, the rows 36 high and 4 apart below 14 of padding.
  index=0
  for section in start controls stems restore compare export shortcuts; do
    xdotool mousemove $((X + 90)) $((Y + 73 + 14 + 18 + index * 40)) click 1
    sleep 0.5
    shot "help-$section"
    index=$((index + 1))
  done
  # Back to Export, then the detach button (left of the close button in the header).
  xdotool mousemove $((X + 90)) $((Y + 73 + 14 + 18 + 5 * 40)) click 1
  sleep 0.4
  xdotool mousemove $((X + WIDTH - 88)) $((Y + 36)) click 1
  window="$(visible_window '^Velmar Guide — Velmar$')"
  [ -n "$window" ] || fail "detaching did not open the guide's window"
  sleep 0.8
  [ -n "$(visible_windows '^Velmar Guide$')" ] && fail "the guide's sheet stayed open"
  xdotool windowraise "$window" 2>/dev/null || true
  sleep 0.3
  shot help-window-export
  echo "the guide's window: $out/help-window-export.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

# The vocal stem's Repair tab, after the Bass editor walk of `stems`: the Vocals row's processing
# pill opens its editor, the Repair tab is chosen and "Selection" asked (its hint on the status line
# says the tab is the vocal stem's); De-Click is typed to 40 %, "Preview" renders through the engine
# and plays the repaired stem in the mix (stems-repair-preview.png), "Apply to Whole Stem" adds pass 1
# (stems-repair-applied.png: the pass row) and "Undo Last" takes it back (stems-repair-undone.png).
# The engine's files land in the stem repair folder; the session's recovery copy shows the pass
# come and go. The window is made 1280 × 1160 first; STEMS_VOCALS_EDIT_Y, STEMS_REPAIR_TAB_X/Y, STEMS_SELECTION_X/Y, STEMS_DECLICK_X/Y,
# STEMS_PREVIEW_X/Y, STEMS_APPLY_X/Y and STEMS_UNDO_X/Y override the points (from the window's
# top-left), STEMS_APPLIED_NOTCHES the wheel notches down to the status panel after a reload.
stems_repair_walk() {
  local cache="$HOME/.cache/Velmar/StemRepairs" store="$HOME/.local/share/Velmar/SessionRecovery"
  local pass='[0-9A-F-]\{36\}_[0-9A-F-]\{36\}\.wav$'
  # The newest recovery copy's session, empty when there is none yet.
  newest_session() { find "$store" -name session.json -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -1 | cut -d' ' -f2-; }
  # The wheel turns at the left margin, where no control takes it. Tall enough for the passage, the tools and the status panel at once; back at the top.
  xdotool windowmove --sync "$main" 320 30 2>/dev/null || xdotool windowmove "$main" 320 30
  xdotool windowsize --sync "$main" 1280 1160 2>/dev/null || xdotool windowsize "$main" 1280 1160
  sleep 0.8
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 500)) click 4 click 4 click 4 click 4 click 4 click 4 click 4 click 4
  sleep 0.6
  # The Bass pill again closes its editor, so the Vocals row comes up under it.
  xdotool mousemove $((X + WIDTH - ${STEMS_EDIT_RIGHT:-164})) $((Y + ${STEMS_EDIT_Y:-696})) click 1
  sleep 0.8
  [ -n "${LOOK_DEBUG:-}" ] && shot stems-bass-closed
  xdotool mousemove $((X + WIDTH - ${STEMS_EDIT_RIGHT:-164})) $((Y + ${STEMS_VOCALS_EDIT_Y:-758})) click 1
  sleep 0.8
  [ -n "${LOOK_DEBUG:-}" ] && shot stems-vocals-editor
  xdotool mousemove $((X + ${STEMS_REPAIR_TAB_X:-827})) $((Y + ${STEMS_REPAIR_TAB_Y:-828})) click 1
  sleep 0.8
  [ -n "${LOOK_DEBUG:-}" ] && shot stems-repair-opened
  xdotool mousemove $((X + 30)) $((Y + 700)) click 5 click 5 click 5 click 5 click 5 click 5
  sleep 0.6
  shot stems-repair-tab
  xdotool mousemove $((X + ${STEMS_SELECTION_X:-1042})) $((Y + ${STEMS_SELECTION_Y:-569})) click 1
  sleep 0.5
  grep -qF "Drag across Vocals's waveform to choose the repair passage." "$work/status.log" 2>/dev/null ||
    fail "the Repair tab shown is not the vocal stem's"
  # DE-CLICK's knob takes typed values: Return opens the entry, 40 and Return set 40 %.
  xdotool mousemove $((X + ${STEMS_DECLICK_X:-174})) $((Y + ${STEMS_DECLICK_Y:-745})) click 1
  sleep 0.2
  xdotool key Return
  sleep 0.4
  xdotool type --delay 40 40
  xdotool key Return
  sleep 0.6
  shot stems-repair-declick
  # Down to the status panel's buttons.
  xdotool mousemove $((X + 30)) $((Y + 700)) click 5 click 5 click 5 click 5 click 5
  sleep 0.6
  [ -n "${LOOK_DEBUG:-}" ] && shot stems-repair-status
  xdotool mousemove $((X + ${STEMS_PREVIEW_X:-1010})) $((Y + ${STEMS_PREVIEW_Y:-888})) click 1
  for _ in $(seq 1 300); do
    ls "$cache" 2>/dev/null | grep -q '^preview_.*\.wav$' && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  ls "$cache" 2>/dev/null | grep -q '^preview_.*\.wav$' || fail "Preview rendered nothing"
  # The repaired stem is decoded and swapped into the playing mix.
  sleep 1.5
  shot stems-repair-preview
  xdotool mousemove $((X + ${STEMS_APPLY_X:-1127})) $((Y + ${STEMS_APPLY_Y:-888})) click 1
  for _ in $(seq 1 300); do
    ls "$cache" 2>/dev/null | grep -q "$pass" && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  ls "$cache" 2>/dev/null | grep -q "$pass" || fail "Apply to Whole Stem wrote no pass"
  # The recovery copy follows a change within its 15 s period.
  for _ in $(seq 1 250); do
    session="$(newest_session)"
    [ -n "$session" ] && grep -q '"appliedAt"' "$session" && break
    sleep 0.1
  done
  grep -q '"appliedAt"' "$(newest_session)" 2>/dev/null || { find "$store" -printf "%T@ %p\n" >&2; fail "the session holds no pass after Apply"; }
  # The stems reload with the new file, which brings the rows back into view: down again to the
  # status panel with the pass row under it.
  sleep 1.5
  xdotool mousemove $((X + 30)) $((Y + 700))
  for _ in $(seq 1 ${STEMS_APPLIED_NOTCHES:-13}); do xdotool click 5; sleep 0.03; done
  sleep 0.8
  shot stems-repair-applied
  xdotool mousemove $((X + ${STEMS_UNDO_X:-911})) $((Y + ${STEMS_UNDO_Y:-760})) click 1
  for _ in $(seq 1 250); do
    session="$(newest_session)"
    [ -n "$session" ] && ! grep -q '"appliedAt"' "$session" && break
    sleep 0.1
  done
  grep -q '"appliedAt"' "$(newest_session)" 2>/dev/null && fail "Undo Last left the pass in the session"
  # The reload scrolled back to the rows: down again to "Nothing dialled in" with no pass row.
  xdotool mousemove $((X + 30)) $((Y + 700))
  for _ in $(seq 1 ${STEMS_APPLIED_NOTCHES:-13}); do xdotool click 5; sleep 0.03; done
  sleep 0.8
  shot stems-repair-undone
}

if [ "$mode" = stems ]; then
  "$demo" "$work/Drums.wav" --seconds 3 >/dev/null
  "$demo" "$work/Bass.wav" --seconds 3 >/dev/null
  "$demo" "$work/Vocals.wav" --seconds 3 >/dev/null
  "$velmar" "$work/Drums.wav" "$work/Bass.wav" "$work/Vocals.wav" 2>>"$work/velmar.err" &
  pid=$!
  answer_import_question stems-question
  for i in $(seq -w 1 20); do shot "stems-$i"; sleep 0.2; done
  # The Stems tab of the Studio workspace, as a new user reaches it.
  close_introduction
  sleep 0.5
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  shot stems-studio
  xdotool mousemove $((X + ${STEMS_TAB_X:-70})) $((Y + ${STEMS_TAB_Y:-412})) click 1
  sleep 0.8
  shot stems-card
  xdotool mousemove $((X + ${STEMS_SOLO_X:-252})) $((Y + ${STEMS_SOLO_Y:-690})) click 1
  sleep 0.6
  shot stems-soloed
  # Wheeled down to the footer's tiles.
  xdotool click 5 click 5 click 5 click 5 click 5
  sleep 0.6
  shot stems-footer
  # Back up to the rows: the soloed Bass row's processing pill opens its editor on the EQ tab; a bell
  # dragged 6 dB up is heard at once (the EQ tab's dot lights and the Reset chip appears), and one
  # Ctrl+Z puts the stem back.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 500)) click 4 click 4 click 4 click 4 click 4 click 4
  sleep 0.6
  xdotool mousemove $((X + WIDTH - ${STEMS_EDIT_RIGHT:-164})) $((Y + ${STEMS_EDIT_Y:-696})) click 1
  sleep 0.8
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 500)) click 5 click 5 click 5 click 5 click 5 click 5
  sleep 0.6
  shot stems-editor
  bell_x=$((X + ${STEMS_BELL_X:-740})) bell_y=$((Y + ${STEMS_BELL_Y:-686}))
  xdotool mousemove "$bell_x" "$bell_y" mousedown 1
  for step in 1 2 3 4 5 6; do xdotool mousemove "$bell_x" $((bell_y - step * ${STEMS_BELL_DB_PX:-14})); sleep 0.05; done
  xdotool mouseup 1
  sleep 0.6
  shot stems-editor-bell
  xdotool key ctrl+z
  sleep 0.6
  shot stems-editor-undone
  stems_repair_walk
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio ]; then
  [ "$section" = tone ] || fail "only the tone section has a look: $section"
  start studio-introduction
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # Two Tone moves as a new user makes them: the Warm style card in Guided reshapes the tonal EQ.
  xdotool mousemove $((X + 287)) $((Y + 551)) click 1
  sleep 0.5
  shot studio-guided-warm
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  shot studio-tone
  # The Tone tab, then the section toolbar's "Changed controls" filter.
  xdotool mousemove $((X + ${STUDIO_TONE_TAB_X:-228})) $((Y + ${STUDIO_TONE_TAB_Y:-422})) click 1
  sleep 0.6
  shot studio-tone-tab
  # The live analyzer under the curve while the song plays, then the Mid node dragged up: the curve,
  # the node and the guidance line above the card follow the pointer.
  xdotool key space
  sleep 1.5
  shot studio-tone-playing
  xdotool mousemove $((X + ${STUDIO_MID_NODE_X:-783})) $((Y + ${STUDIO_MID_NODE_Y:-730}))
  sleep 0.2
  xdotool mousedown 1
  for _ in 1 2 3 4 5 6 7 8; do xdotool mousemove_relative -- 0 -5; sleep 0.05; done
  shot studio-tone-dragging
  xdotool mouseup 1
  xdotool key space
  sleep 0.4
  xdotool mousemove $((X + WIDTH - ${STUDIO_CHANGED_FROM_RIGHT:-279})) $((Y + ${STUDIO_CHANGED_Y:-538})) click 1
  sleep 0.8
  shot studio-tone-changed
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = workspace ]; then
  start workspace-introduction
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  shot workspace-guided
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "the main window at launch: ${WIDTH}x$HEIGHT"
  # The Warm style card sits 287 in from the left and 551 down at the launch size; after the
  # click the workspace scrolls down to the feedback line under the choices.
  xdotool mousemove $((X + 287)) $((Y + 551)) click 1
  sleep 0.5
  for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot workspace-guided-warm
  for _ in 1 2 3 4 5; do xdotool click 4; sleep 0.05; done
  sleep 0.3
  # The header's mode switch: "Studio" sits 459 in from the right and 58 down at the launch width.
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  shot workspace-studio
  # The quick controls row's "Quick controls" sits 79 in from the left and 474 down: expanding it
  # shows the pinned tiles; the pointer then rests on the first tile, whose sentence fills the
  # guidance line (workspace-studio-quick.png).
  xdotool mousemove $((X + 79)) $((Y + 474)) click 1
  sleep 0.6
  xdotool mousemove $((X + 160)) $((Y + 520))
  sleep 0.6
  shot workspace-studio-quick
  # The Loudness tab sits 1047 in from the left and 413 down: its target and delivery cards side by
  # side (workspace-studio-loudness.png).
  xdotool mousemove $((X + 1047)) $((Y + 413)) click 1
  sleep 0.8
  # Turned down until the target list shows whole.
  xdotool mousemove $((X + 640)) $((Y + 700))
  for _ in 1 2 3; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot workspace-studio-loudness
  # Club, 73 in and 666 down on the turned-down tab: its row selected, -7 LUFS in the header.
  xdotool mousemove $((X + 73)) $((Y + 666)) click 1
  sleep 0.6
  shot workspace-studio-loudness-club
  # Measured as a new user would: Guided (526 in from the left in the header), its details.
  xdotool mousemove $((X + 526)) $((Y + 58)) click 1
  sleep 1
  xdotool mousemove $((X + 640)) $((Y + 500))
  for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  # "Details & checks" (1089 in, 571 down) opens the delivery summary with its "Measure master".
  xdotool mousemove $((X + 1089)) $((Y + 571)) click 1
  sleep 0.8
  xdotool mousemove $((X + 640)) $((Y + 500))
  for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot workspace-loudness-guided
  # "Measure master" (777 in, 317 down) renders the master with the engine; then back to Studio
  # (821 in from the left in Guided's header), whose Loudness tab now has the delivery check.
  lines="$(wc -l < "$work/status.log")"
  xdotool mousemove $((X + 777)) $((Y + 317)) click 1
  for _ in $(seq 1 300); do
    [ "$(wc -l < "$work/status.log")" -gt "$lines" ] && ! grep -q 'Measuring\|Rendering\|Preparing' <(tail -1 "$work/status.log") && break
    sleep 0.1
  done
  sleep 1
  xdotool mousemove $((X + 821)) $((Y + 58)) click 1
  sleep 1
  xdotool mousemove $((X + 640)) $((Y + 600))
  for _ in $(seq 1 12); do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot workspace-studio-loudness-measured
  # A click anywhere on the delivery check's header (647 in, 663 down) opens the platforms' rows.
  xdotool mousemove $((X + 647)) $((Y + 663)) click 1
  sleep 0.6
  for _ in $(seq 1 12); do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot workspace-studio-loudness-check
  xdotool windowsize --sync "$main" 1080 740 2>/dev/null || xdotool windowsize "$main" 1080 740
  sleep 0.8
  shot workspace-studio-minimum
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # Studio's header also carries Review and Export…: "Guided" sits 752 in from the right there.
  xdotool mousemove $((X + WIDTH - 752)) $((Y + 58)) click 1
  sleep 1
  shot workspace-guided-minimum
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-stereo ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "the main window at launch: ${WIDTH}x$HEIGHT"
  # The header's mode switch: "Studio" sits 459 in from the right and 58 down at the launch width.
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  shot studio-stereo-direction
  # The Stereo tab of the processor navigator.
  # It sits 400 in from the left and 400 down at the launch size.
  STEREO_TAB_X=400; STEREO_TAB_Y=400
  xdotool mousemove $((X + STEREO_TAB_X)) $((Y + STEREO_TAB_Y)) click 1
  sleep 0.8
  shot studio-stereo-stopped
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    exit 0
  fi
  # The wheel over the card brings the whole scope into view; Space plays and the four tiles read
  # within a second.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  xdotool key space
  sleep 1
  shot studio-stereo-playing
  sleep 1
  shot studio-stereo-playing-2
  xdotool key space
  sleep 1.2
  shot studio-stereo-paused
  # The band widths, Mono Bass and the Advanced Display box further down.
  for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  shot studio-stereo-controls
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-color ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  shot studio-color-direction
  # The Color tab of the processor navigator.
  xdotool mousemove $((X + ${COLOR_TAB_X:-720})) $((Y + ${COLOR_TAB_Y:-400})) click 1
  sleep 0.8
  shot studio-color-stopped
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    exit 0
  fi
  # The wheel over the card brings the Analog Depth module into view.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  xdotool key space
  sleep 1
  shot studio-color-playing
  xdotool key space
  sleep 0.5
  # Back up to the card's header and its "Multiband" chip (COLOR_MULTIBAND_X, COLOR_MULTIBAND_Y at
  # the launch size), then the band map and its controls, stopped and playing.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
  sleep 0.4
  xdotool mousemove $((X + ${COLOR_MULTIBAND_X:-781})) $((Y + ${COLOR_MULTIBAND_Y:-606})) click 1
  sleep 0.8
  shot studio-color-multiband
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  xdotool key space
  sleep 1.2
  shot studio-color-multiband-playing
  # Drags the mid band's column up from near the map's bottom (COLOR_MID_X, COLOR_MID_Y at the
  # launch size) and shoots its drive and live glow.
  mid_x=$((X + ${COLOR_MID_X:-666})); mid_y=$((Y + ${COLOR_MID_Y:-630}))
  xdotool mousemove "$mid_x" "$mid_y" mousedown 1
  for step in 10 20 30 40 50 60 70 80; do xdotool mousemove "$mid_x" $((mid_y - step)); sleep 0.05; done
  xdotool mouseup 1
  sleep 1
  shot studio-color-multiband-drive
  xdotool key space
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-dynamics ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  # The Dynamics tab of the processor navigator: the card opens on Compression.
  xdotool mousemove $((X + ${DYNAMICS_TAB_X:-836})) $((Y + ${DYNAMICS_TAB_Y:-422})) click 1
  sleep 0.8
  shot studio-dynamics-compression
  # The wheel over the card brings the stage tiles into view; stage 1's AMOUNT value (DYN_STAGE1_X,
  # DYN_STAGE1_Y after the wheel) opens the typed entry: 40 and Return, then play.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  shot studio-dynamics-tiles
  xdotool mousemove $((X + ${DYN_STAGE1_X:-99})) $((Y + ${DYN_STAGE1_Y:-785})) click 1
  sleep 0.5
  xdotool type --delay 40 40
  xdotool key Return
  sleep 0.4
  shot studio-dynamics-stage1
  # Back up to the graph's readout, then play.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3; do xdotool click 4; sleep 0.05; done
  sleep 0.4
  xdotool key space
  sleep 1
  shot studio-dynamics-playing
  for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
  sleep 0.4
  for tab in low-end:${DYN_LOWEND_X:-511} temporal:${DYN_TEMPORAL_X:-636} impact:${DYN_IMPACT_X:-879}; do
    xdotool mousemove $((X + ${tab#*:})) $((Y + ${DYN_TAB_Y:-614})) click 1
    sleep 1
    shot "studio-dynamics-${tab%%:*}"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
    for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
    sleep 0.6
    shot "studio-dynamics-${tab%%:*}-lower"
    for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
    sleep 0.4
  done
  xdotool key space
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-character ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  # The Character tab of the processor navigator.
  xdotool mousemove $((X + ${CHARACTER_TAB_X:-600})) $((Y + ${CHARACTER_TAB_Y:-400})) click 1
  sleep 0.8
  shot studio-character
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    exit 0
  fi
  # Cleanup from nothing, so that its dot comes from DE-MUD alone: wheeled to its dials, each of
  # the five amounts (Smart raised some) clicked and turned to OFF with the keys, then DE-MUD up 15
  # steps of 0.02 (the dial at 0.3, an amount of 9 %).
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 600))
  for _ in 1 2 3 4; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  for dial in "${CLEANUP_RUMBLE_XY:-100 545}" "${CLEANUP_HARSH_XY:-501 545}" "${CLEANUP_SPIKE_XY:-903 545}" \
    "${CLEANUP_ESS_XY:-501 701}" "${CLEANUP_MUD_XY:-100 701}"; do
    set -- $dial
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
    sleep 0.2
    xdotool key --delay 10 $(printf 'Down %.0s' $(seq 50))
  done
  xdotool key --delay 15 $(printf 'Up %.0s' $(seq 15))
  sleep 0.5
  shot studio-character-cleanup-de-mud
  for _ in 1 2 3 4 5 6; do xdotool click 4; sleep 0.05; done
  sleep 0.5
  # The Air chip: the Air panel with its Flutter meter, the Cleanup chip lit by DE-MUD.
  xdotool mousemove $((X + ${CHARACTER_AIR_X:-879})) $((Y + ${CHARACTER_AIR_Y:-614})) click 1
  sleep 0.8
  shot studio-character-air
  xdotool mousemove $((X + ${CHARACTER_CLARITY_X:-800})) $((Y + ${CHARACTER_AIR_Y:-614})) click 1
  sleep 0.8
  shot studio-character-clarity
  xdotool mousemove $((X + ${CHARACTER_RESONANCE_X:-713})) $((Y + ${CHARACTER_RESONANCE_Y:-608})) click 1
  sleep 0.8
  shot studio-character-smoothness
  # SMOOTH at 50 % through its typed entry (a click on its value text), the dials wheeled into
  # view first, so that playing has something to reduce.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot studio-character-smoothness-dials
  # The dial takes the keyboard when clicked: down to 0, then 35 steps of 0.02 and 4 fine steps of
  # 0.002 put it at 0.708, an amount of 50 % (the entry popover is a window of its own, which the
  # keys of xdotool do not reach here).
  xdotool mousemove $((X + ${CHARACTER_SMOOTH_X:-104})) $((Y + ${CHARACTER_SMOOTH_Y:-698})) click 1
  sleep 0.3
  xdotool key --delay 15 $(printf 'Down %.0s' $(seq 20)) $(printf 'Up %.0s' $(seq 35)) \
    shift+Up shift+Up shift+Up shift+Up
  sleep 0.5
  shot studio-character-smoothness-50
  # Playing, wheeled back to DETECTION: LIVE REDUCTION reads the engine's reduction instead of the
  # stopped "—", over the strip's bars around the tone.
  for _ in 1 2 3; do xdotool click 4; sleep 0.05; done
  xdotool key space
  sleep 1.5
  shot studio-character-smoothness-playing
  xdotool key space
  sleep 0.4
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.05; done
  sleep 0.4
  xdotool mousemove $((X + ${CHARACTER_FIXED_X:-681})) $((Y + ${CHARACTER_FIXED_Y:-671})) click 1
  sleep 0.8
  shot studio-character-fixed-cuts
  xdotool mousemove $((X + ${CHARACTER_ANALYZE_X:-903})) $((Y + ${CHARACTER_ANALYZE_Y:-780})) click 1
  sleep 0.3
  shot studio-character-scanning
  for _ in $(seq 1 600); do
    if [ -f "$work/status.log" ] && grep -qE '(Found [0-9]+ resonance|No persistent resonances found|Could not scan)' "$work/status.log"; then
      break
    fi
    sleep 0.1
  done
  sleep 0.6
  # The wheel over the card brings the frequency view and the proposals into view.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot studio-character-proposals
  xdotool mousemove $((X + ${CHARACTER_CUT_X:-1169})) $((Y + ${CHARACTER_CUT_Y:-727})) click 1
  sleep 0.8
  shot studio-character-cut
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-tone-match ]; then
  # A reference with another tonal shape than the demo song: pink noise, generated here.
  ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=color=pink:duration=6:amplitude=0.25:seed=7" -ac 2 -ar 44100 \
    "$work/Pink Reference.wav"
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  MX=$X MY=$Y
  echo "the window at $MX,$MY, ${WIDTH}x$HEIGHT"
  xdotool mousemove $((MX + WIDTH - 459)) $((MY + 58)) click 1
  sleep 1
  # The Tone tab, then the wheel down to the Spectrum Match card under the EQ card.
  xdotool mousemove $((MX + ${STUDIO_TONE_TAB_X:-228})) $((MY + ${STUDIO_TONE_TAB_Y:-422})) click 1
  sleep 0.6
  shot studio-tone-match-tab
  xdotool mousemove $((MX + WIDTH / 2)) $((MY + 700))
  for _ in $(seq 1 "${MATCH_WHEEL:-30}"); do xdotool click 5; sleep 0.05; done
  sleep 0.6
  shot studio-tone-match-panel
  # "Show", then "Load": the audio panel, the reference typed in.
  xdotool mousemove $((MX + WIDTH - ${MATCH_SHOW_FROM_RIGHT:-157})) $((MY + ${MATCH_SHOW_Y:-783})) click 1
  sleep 0.6
  # Down to the capture columns under the graph.
  xdotool mousemove $((MX + WIDTH / 2)) $((MY + 700))
  for _ in $(seq 1 "${MATCH_WHEEL:-30}"); do xdotool click 5; sleep 0.05; done
  sleep 0.6
  shot studio-tone-match-shown
  xdotool mousemove $((MX + ${MATCH_LOAD_X:-670})) $((MY + ${MATCH_CAPTURE_Y:-588})) click 1
  panel="$(visible_window '^Choose a finished song')"
  [ -n "$panel" ] || fail "\"Load\" opened no file panel"
  sleep 0.5
  xdotool windowactivate --sync "$panel" 2>/dev/null || xdotool windowfocus --sync "$panel" 2>/dev/null || true
  xdotool type --delay 20 "$work/Pink Reference.wav"
  sleep 0.3
  shot studio-tone-match-load-panel
  xdotool key Return
  for _ in $(seq 1 300); do
    grep -q ': Reference loaded\|: Reference analysis failed' "$work/status.log" 2>/dev/null && break
    sleep 0.1
  done
  xdotool windowraise "$main" 2>/dev/null || true
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.6
  shot studio-tone-match-loaded
  # Both "Capture" chips, one after the other: the lines and the match curve in the graph.
  xdotool mousemove $((MX + ${MATCH_SOURCE_CAPTURE_X:-208})) $((MY + ${MATCH_LOADED_CAPTURE_Y:-606})) click 1
  sleep 3
  xdotool mousemove $((MX + ${MATCH_REFERENCE_CAPTURE_X:-896})) $((MY + ${MATCH_REFERENCE_CAPTURE_Y:-633})) click 1
  sleep 3
  shot studio-tone-match-columns
  # Up to the graph above the columns.
  xdotool mousemove $((MX + WIDTH / 2)) $((MY + 700))
  for _ in $(seq 1 "${MATCH_UP:-4}"); do xdotool click 4; sleep 0.05; done
  sleep 0.6
  shot studio-tone-match-captured
  # Matching on: the curve the settings make.
  xdotool mousemove $((MX + WIDTH - ${MATCH_ON_FROM_RIGHT:-248})) $((MY + ${MATCH_ON_Y:-656})) click 1
  sleep 0.8
  shot studio-tone-match-on
  # Stem EQ: the shipped build has no separation runtime, so Prepare is disabled with its note.
  for _ in $(seq 1 "${MATCH_WHEEL:-30}"); do xdotool click 4; sleep 0.05; done
  sleep 0.4
  xdotool mousemove $((MX + ${STEM_EQ_SWITCH_X:-205})) $((MY + ${STEM_EQ_SWITCH_Y:-599})) click 1
  sleep 0.8
  shot studio-tone-stem-eq
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = studio-dynamic-eq ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  # The Tone tab, then the wheel over the card down to the Dynamic EQ section under the EQ.
  xdotool mousemove $((X + ${STUDIO_TONE_TAB_X:-228})) $((Y + ${STUDIO_TONE_TAB_Y:-422})) click 1
  sleep 0.6
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in $(seq 1 "${DYNEQ_WHEEL:-12}"); do xdotool click 5; sleep 0.05; done
  sleep 0.6
  shot studio-dynamic-eq-stopped
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    exit 0
  fi
  # Solo on the Low tile, then play: its meter moves while the other five dim.
  xdotool mousemove $((X + ${DYNEQ_SOLO_X:-158})) $((Y + ${DYNEQ_SOLO_Y:-688})) click 1
  sleep 0.4
  xdotool key space
  sleep 1.5
  shot studio-dynamic-eq-playing
  sleep 0.5
  shot studio-dynamic-eq-playing-2
  # A tap on the Low tile's header (selected already) opens the advanced detector under the meters.
  xdotool mousemove $((X + ${DYNEQ_SOLO_X:-158} - 40)) $((Y + ${DYNEQ_SOLO_Y:-688} - 140)) click 1
  sleep 0.6
  for _ in 1 2 3 4; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot studio-dynamic-eq-advanced
  xdotool key space
  # The Dynamics tab: the Transient / Sustain panel.
  for _ in $(seq 1 30); do xdotool click 4; sleep 0.02; done
  sleep 0.4
  xdotool mousemove $((X + ${DYNAMICS_TAB_X:-836})) $((Y + ${DYNAMICS_TAB_Y:-422})) click 1
  sleep 0.8
  # The card opens on Compression: its Transient/Sustain sub-tab.
  xdotool mousemove $((X + ${DYN_TEMPORAL_X:-636})) $((Y + ${DYN_TAB_Y:-614})) click 1
  sleep 0.8
  shot studio-dynamics-temporal
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = smart ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The header's mode switch: "Studio" sits 459 in from the right and 58 down at the launch width.
  xdotool mousemove $((X + WIDTH - 459)) $((Y + 58)) click 1
  sleep 1
  # The strip sits under the card's actions: the wheel over the card brings it into view.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 700))
  for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done
  sleep 0.4
  shot smart-running
  # The check runs the engine's smart-verify as a child of Velmar: its end is the result.
  for _ in $(seq 1 600); do
    pgrep -P "$pid" -f smart-verify >/dev/null 2>&1 || break
    sleep 0.1
  done
  pgrep -P "$pid" -f smart-verify >/dev/null 2>&1 && fail "the Smart check never ended"
  sleep 1
  shot smart-result
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

# ---- repair: the canvas, Diagnose and Uncompress on a song with a 3-sample channel offset ----
# A 12 s demo song summed to mono with white noise under it (a broadband signal, so the offset
# combs it clearly), its second half 7 dB down (sections for the loudness range to measure), then
# copied to both channels with the right one 3 samples late. Velmar starts anew on it; a drag across the waveform makes a region (repair-region.png), the zoom-to-selection
# button frames it (repair-zoomed.png), "Spectro" shows the engine's spectrogram of the window
# with the waveform outline over it (repair-spectrogram.png); the Diagnose tab shows the
# alignment fault (repair-diagnose.png) and "Use Correction" arms it (repair-diagnose-armed.png:
# "Clear" appears); the Uncompress tab shows the engine's measured loudness range
# (repair-uncompress.png); the Artifacts tab shows the scan's map and the polish card
# (repair-artifacts.png). The click points are measured from the main window's top-left;
# REPAIR_DRAG_X0/X1/Y, REPAIR_ZOOMSEL_X/Y, REPAIR_SPECTRO_X/Y, REPAIR_DIAGNOSE_X/Y,
# REPAIR_USECORRECTION_X/Y, REPAIR_UNCOMPRESS_X/Y and REPAIR_ARTIFACTS_X/Y override them.
repair_offset_walk() {
  "$demo" "$work/plain.wav" --seconds 12 >/dev/null
  ffmpeg -loglevel error -y -i "$work/plain.wav" -f lavfi -i "anoisesrc=d=12:c=white:r=44100:a=0.1:seed=5" \
    -filter_complex "[0:a]pan=mono|c0=0.5*c0+0.5*c1[m];[m][1:a]amix=inputs=2:normalize=0:duration=first,volume='if(lt(t,6),1,0.45)':eval=frame,pan=stereo|c0=c0|c1=c0,adelay=delays=0|3S:all=0" \
    -ar 44100 -c:a pcm_s24le "$work/offset.wav"
  rm -f "$work/plain.wav"
  mv "$work/offset.wav" "$work/Demo Song.wav"
  start
  local main
  main="$(main_window)"
  xdotool windowmove --sync "$main" 320 30 2>/dev/null || xdotool windowmove "$main" 320 30
  xdotool windowsize --sync "$main" 1280 1160 2>/dev/null || xdotool windowsize "$main" 1280 1160
  sleep 0.8
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$main")"
  REPAIR_DRAG_X0="${REPAIR_DRAG_X0:-233}" REPAIR_DRAG_X1="${REPAIR_DRAG_X1:-579}" REPAIR_DRAG_Y="${REPAIR_DRAG_Y:-316}"
  REPAIR_ZOOMSEL_X="${REPAIR_ZOOMSEL_X:-1194}" REPAIR_ZOOMSEL_Y="${REPAIR_ZOOMSEL_Y:-195}"
  REPAIR_SPECTRO_X="${REPAIR_SPECTRO_X:-157}" REPAIR_SPECTRO_Y="${REPAIR_SPECTRO_Y:-195}"
  REPAIR_DIAGNOSE_X="${REPAIR_DIAGNOSE_X:-803}" REPAIR_DIAGNOSE_Y="${REPAIR_DIAGNOSE_Y:-479}"
  REPAIR_USECORRECTION_X="${REPAIR_USECORRECTION_X:-136}" REPAIR_USECORRECTION_Y="${REPAIR_USECORRECTION_Y:-722}"
  REPAIR_UNCOMPRESS_X="${REPAIR_UNCOMPRESS_X:-686}" REPAIR_UNCOMPRESS_Y="${REPAIR_UNCOMPRESS_Y:-479}"
  REPAIR_ARTIFACTS_X="${REPAIR_ARTIFACTS_X:-572}" REPAIR_ARTIFACTS_Y="${REPAIR_ARTIFACTS_Y:-479}"
  # Studio stays chosen from the first walk: its listening console carries the pill.
  xdotool mousemove $((X + REPAIR_PILL_X)) $((Y + REPAIR_PILL_Y)) click 1
  sleep 1.2
  [ -n "${LOOK_DEBUG:-}" ] && shot repair-offset-on
  # A drag across the waveform, in steps as a hand moves.
  xdotool mousemove $((X + REPAIR_DRAG_X0)) $((Y + REPAIR_DRAG_Y)) mousedown 1
  local step
  for step in $(seq 1 12); do
    xdotool mousemove $((X + REPAIR_DRAG_X0 + (REPAIR_DRAG_X1 - REPAIR_DRAG_X0) * step / 12)) $((Y + REPAIR_DRAG_Y))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.6
  shot repair-region
  xdotool mousemove $((X + REPAIR_ZOOMSEL_X)) $((Y + REPAIR_ZOOMSEL_Y)) click 1
  sleep 1.2
  shot repair-zoomed
  xdotool mousemove $((X + REPAIR_SPECTRO_X)) $((Y + REPAIR_SPECTRO_Y)) click 1
  # The engine renders the window's spectrogram in the background.
  sleep 4
  shot repair-spectrogram
  xdotool mousemove $((X + REPAIR_DIAGNOSE_X)) $((Y + REPAIR_DIAGNOSE_Y)) click 1
  # The tab runs the engine's source check and alignment analysis by itself.
  sleep 6
  shot repair-diagnose
  xdotool mousemove $((X + REPAIR_USECORRECTION_X)) $((Y + REPAIR_USECORRECTION_Y)) click 1
  sleep 0.8
  shot repair-diagnose-armed
  xdotool mousemove $((X + REPAIR_UNCOMPRESS_X)) $((Y + REPAIR_UNCOMPRESS_Y)) click 1
  # The tab measures the dynamics by itself.
  sleep 6
  shot repair-uncompress
  xdotool mousemove $((X + REPAIR_ARTIFACTS_X)) $((Y + REPAIR_ARTIFACTS_Y)) click 1
  sleep 2
  shot repair-artifacts
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  quit
}
# ---- end of the offset walk ----

if [ "$mode" = repair ]; then
  start
  main="$(main_window)"
  # Tall enough for the tool card's buttons without scrolling.
  xdotool windowmove --sync "$main" 320 30 2>/dev/null || xdotool windowmove "$main" 320 30
  xdotool windowsize --sync "$main" 1280 1160 2>/dev/null || xdotool windowsize "$main" 1280 1160
  sleep 0.8
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$main")"
  REPAIR_STUDIO_X="${REPAIR_STUDIO_X:-822}" REPAIR_STUDIO_Y="${REPAIR_STUDIO_Y:-57}"
  REPAIR_PILL_X="${REPAIR_PILL_X:-985}" REPAIR_PILL_Y="${REPAIR_PILL_Y:-145}"
  REPAIR_WHOLE_X="${REPAIR_WHOLE_X:-1066}" REPAIR_WHOLE_Y="${REPAIR_WHOLE_Y:-663}"
  REPAIR_KNOB_X="${REPAIR_KNOB_X:-317}" REPAIR_KNOB_Y="${REPAIR_KNOB_Y:-827}"
  REPAIR_PREVIEW_X="${REPAIR_PREVIEW_X:-567}" REPAIR_PREVIEW_Y="${REPAIR_PREVIEW_Y:-880}"
  REPAIR_APPLY_X="${REPAIR_APPLY_X:-983}" REPAIR_APPLY_Y="${REPAIR_APPLY_Y:-772}"
  [ -n "${LOOK_DEBUG:-}" ] && shot repair-start && echo "the main window at $X,$Y ${WIDTH}x$HEIGHT"
  # Studio's listening console carries the pill.
  xdotool mousemove $((X + REPAIR_STUDIO_X)) $((Y + REPAIR_STUDIO_Y)) click 1
  sleep 1.2
  [ -n "${LOOK_DEBUG:-}" ] && shot repair-studio
  xdotool mousemove $((X + REPAIR_PILL_X)) $((Y + REPAIR_PILL_Y)) click 1
  sleep 1.2
  shot repair-on
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    quit
    echo "fast path: the Repair pill showed the panel"
    exit 0
  fi

  # ---- The history and FIND & REPAIR walk (its own block) ----
  REPAIR_SCAN_X="${REPAIR_SCAN_X:-1136}" REPAIR_SCAN_Y="${REPAIR_SCAN_Y:-537}"
  REPAIR_FINDING_X="${REPAIR_FINDING_X:-185}" REPAIR_FINDING_Y="${REPAIR_FINDING_Y:-671}"
  REPAIR_APPLY_FINDING_X="${REPAIR_APPLY_FINDING_X:-505}" REPAIR_APPLY_FINDING_Y="${REPAIR_APPLY_FINDING_Y:-790}"
  REPAIR_EDIT_X="${REPAIR_EDIT_X:-1079}" REPAIR_EDIT_Y="${REPAIR_EDIT_Y:-943}"
  # "Scan for Problems" runs the engine's scan of the working source.
  xdotool mousemove $((X + REPAIR_SCAN_X)) $((Y + REPAIR_SCAN_Y)) click 1
  for _ in $(seq 1 600); do
    grep -qE 'Review [0-9]+ restoration candidates\.|No confident restoration|Repair scan failed' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -q 'Review 20 restoration candidates\.' "$work/status.log" 2>/dev/null || fail "the scan did not find the 20 clicks"
  sleep 0.8
  shot repair-findings
  # The first finding, then "Apply repair" in the inspector.
  xdotool mousemove $((X + REPAIR_FINDING_X)) $((Y + REPAIR_FINDING_Y)) click 1
  sleep 0.8
  shot repair-finding-inspected
  xdotool mousemove $((X + REPAIR_APPLY_FINDING_X)) $((Y + REPAIR_APPLY_FINDING_Y)) click 1
  for _ in $(seq 1 300); do
    grep -q 'DE-CLICK applied' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -q 'DE-CLICK applied' "$work/status.log" 2>/dev/null || fail "Apply repair changed no audio"
  sleep 1
  # The history stands at the panel's foot: the wheel over the panel scrolls the window to its end.
  xdotool mousemove $((X + 600)) $((Y + 720))
  for _ in $(seq 1 ${REPAIR_HISTORY_NOTCHES:-4}); do xdotool click 5; sleep 0.05; done
  sleep 0.8
  shot repair-history
  # "Edit" on the history row opens the editor sheet; its Amount to 30 %, then "Update Repair".
  xdotool mousemove $((X + REPAIR_EDIT_X)) $((Y + REPAIR_EDIT_Y)) click 1
  editor="$(visible_window '^Edit DE-CLICK')"
  [ -n "$editor" ] || fail "the repair editor did not open"
  xdotool windowactivate --sync "$editor" 2>/dev/null || xdotool windowfocus --sync "$editor" 2>/dev/null || true
  sleep 0.5
  [ -n "${LOOK_DEBUG:-}" ] && shot repair-editor-open
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  [ -n "${LOOK_DEBUG:-}" ] && echo "the editor at $X,$Y ${WIDTH}x$HEIGHT"
  # The Amount slider takes the keyboard once pressed: Home, then 30 steps of 1 %.
  xdotool mousemove $((X + ${REPAIR_AMOUNT_X:-200})) $((Y + ${REPAIR_AMOUNT_Y:-150})) click 1
  sleep 0.2
  xdotool key Home
  for _ in $(seq 1 30); do xdotool key Up; sleep 0.02; done
  sleep 0.4
  shot repair-editor
  xdotool key Return
  for _ in $(seq 1 300); do
    grep -q 'Repair history updated\. Later repairs were rebuilt\.' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -q 'Repair history updated\. Later repairs were rebuilt\.' "$work/status.log" 2>/dev/null || fail "Update Repair rebuilt nothing"
  sleep 0.8
  shot repair-history-updated
  # The editor sheet has closed: the main window takes the keyboard back, scrolled to its top.
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 600)) $((Y + 720))
  for _ in $(seq 1 25); do xdotool click 4; sleep 0.03; done
  sleep 0.8
  # ---- end of the history and FIND & REPAIR walk ----
  xdotool mousemove $((X + REPAIR_WHOLE_X)) $((Y + REPAIR_WHOLE_Y)) click 1
  sleep 0.5
  # The AMOUNT knob takes the keyboard once pressed: 25 steps of 2 % make 50 %.
  xdotool mousemove $((X + REPAIR_KNOB_X)) $((Y + REPAIR_KNOB_Y)) click 1
  sleep 0.2
  for _ in $(seq 1 25); do xdotool key Up; sleep 0.03; done
  sleep 0.5
  shot repair-ready
  xdotool mousemove $((X + REPAIR_PREVIEW_X)) $((Y + REPAIR_PREVIEW_Y)) click 1
  for _ in $(seq 1 300); do
    grep -q 'Previewing DE-CLICK\.' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -q 'Previewing DE-CLICK\.' "$work/status.log" 2>/dev/null || fail "Preview rendered no clip"
  sleep 0.8
  shot repair-preview
  xdotool mousemove $((X + REPAIR_APPLY_X)) $((Y + REPAIR_APPLY_Y)) click 1
  for _ in $(seq 1 300); do
    grep -q 'DE-CLICK applied to the whole track' "$work/status.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  grep -q 'DE-CLICK applied to the whole track' "$work/status.log" 2>/dev/null || fail "Apply changed no audio"
  sleep 1
  shot repair-applied
  # Quick Find is the first entry, then the tools in order: the Repair Workbench is the fifth.
  open_from_window_menu 5
  workbench="$(visible_window '^Repair Workbench — Velmar$')"
  [ -n "$workbench" ] || fail "the Repair Workbench did not open"
  xdotool windowraise "$workbench"; sleep 0.8
  shot repair-workbench
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  quit
  repair_offset_walk
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = reference ]; then
  "$demo" "$work/Night Drive.wav" --seconds 5 >/dev/null
  start
  # Reference & Versions is the ninth entry of the Window menu.
  open_from_window_menu 9
  ref="$(visible_window '^Reference & Versions — Velmar$')"
  [ -n "$ref" ] || fail "the Reference & Versions window did not open"
  xdotool windowmove --sync "$ref" 40 40 2>/dev/null || true
  xdotool windowraise "$ref" 2>/dev/null || true
  sleep 0.8
  shot reference-window
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    quit
    echo "fast path: the Reference & Versions window opened"
    exit 0
  fi
  eval "$(xdotool getwindowgeometry --shell "$ref")"
  RX=$X RY=$Y
  echo "the window at $RX,$RY, ${WIDTH}x$HEIGHT"
  xdotool mousemove $((RX + ${REF_LOAD_X:-410})) $((RY + ${REF_LOAD_Y:-206})) click 1
  panel="$(visible_window '^Choose a finished song')"
  [ -n "$panel" ] || fail "\"Load…\" opened no file panel"
  sleep 0.5
  xdotool windowactivate --sync "$panel" 2>/dev/null || xdotool windowfocus --sync "$panel" 2>/dev/null || true
  xdotool type --delay 20 "$work/Night Drive.wav"
  sleep 0.3
  shot reference-panel
  xdotool key Return
  for _ in $(seq 1 300); do
    grep -q ': Reference loaded\|: Reference analysis failed' "$work/status.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q ': Reference loaded' "$work/status.log" || fail "the reference was not analysed"
  sleep 0.6
  xdotool windowraise "$ref" 2>/dev/null || true
  sleep 0.3
  shot reference-loaded
  xdotool mousemove $((RX + ${REF_CAPTURE_X:-829})) $((RY + ${REF_CAPTURE_Y:-206})) click 1
  sheet="$(visible_window '^Capture version$')"
  [ -n "$sheet" ] || fail "\"Capture…\" showed no name sheet"
  sleep 0.3
  xdotool windowactivate --sync "$sheet" 2>/dev/null || xdotool windowfocus --sync "$sheet" 2>/dev/null || true
  xdotool key Return
  for _ in $(seq 1 50); do grep -q ': Saved snapshot: A' "$work/status.log" 2>/dev/null && break; sleep 0.1; done
  grep -q ': Saved snapshot: A' "$work/status.log" || fail "version A was not captured"
  sleep 0.4
  shot reference-captured
  xdotool mousemove $((RX + ${REF_RECALL_X:-658})) $((RY + ${REF_RECALL_Y:-458})) click 1
  for _ in $(seq 1 50); do grep -q ': Loaded snapshot: A' "$work/status.log" 2>/dev/null && break; sleep 0.1; done
  grep -q ': Loaded snapshot: A' "$work/status.log" || fail "version A was not recalled"
  sleep 0.4
  shot reference-recalled
  # Studio: the Direction card's strip names the reference and the version.
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$main")"
  MX=$X MY=$Y MW=$WIDTH
  xdotool mousemove $((MX + MW - 459)) $((MY + 58)) click 1
  sleep 1.2
  shot reference-studio
  # A passage: "Passages" in the console's transport row, "Draw on waveform", a drag across the
  # waveform, "Save passage" in the editor's bar; then looped from the popup.
  xdotool mousemove $((MX + ${PASSAGES_X:-202})) $((MY + ${PASSAGES_Y:-274})) click 1
  sleep 0.8
  shot reference-passages
  xdotool mousemove $((MX + ${DRAW_X:-246})) $((MY + ${DRAW_Y:-436})) click 1
  sleep 0.6
  # The drag across the waveform draws the passage.
  xdotool mousemove $((MX + 234)) $((MY + 210)) mousedown 1
  for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((MX + 234 + step * 52)) $((MY + 210)); sleep 0.05; done
  xdotool mouseup 1
  sleep 0.5
  shot reference-drawn
  xdotool mousemove $((MX + ${SAVE_PASSAGE_X:-1174})) $((MY + ${SAVE_PASSAGE_Y:-270})) click 1
  sleep 0.6
  xdotool mousemove $((MX + ${PASSAGES_X:-202})) $((MY + ${PASSAGES_Y:-274})) click 1
  sleep 0.8
  shot reference-passage-saved
  xdotool mousemove $((MX + ${LOOP_X:-447})) $((MY + ${LOOP_Y:-410})) click 1
  sleep 0.8
  shot reference-passage-looped
  xdotool key Escape
  sleep 0.5
  shot reference-passage-loop-band
  # The Direction card's Reference & Versions strip, further down.
  xdotool mousemove $((MX + MW / 2)) $((MY + 700))
  for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 5; sleep 0.05; done
  sleep 0.5
  shot reference-studio-strip
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = album ]; then
  input="$build/app/tests/velmar-x-input"
  [ -x "$input" ] || input="$(find "$build" -name velmar-x-input -type f -perm -u+x | head -1)"
  [ -x "$input" ] || fail "velmar-x-input is not built"
  for n in 1 2 3; do "$demo" "$work/Album Song $n.wav" --seconds 3 --seed $((20 + n)) >/dev/null; done
  mkdir -p "$work/Masters"
  start
  main="$(main_window)"
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.2
  xdotool key ctrl+shift+b
  album="$(visible_window '^Album / Batch Master — Velmar$')"
  [ -n "$album" ] || fail "Ctrl+Shift+B opened no album window"
  xdotool windowmove --sync "$album" 40 40 2>/dev/null || true
  xdotool windowraise "$album" 2>/dev/null || true
  sleep 0.8
  shot album-empty
  for n in 1 2 3; do
    "$input" 'Album / Batch Master — Velmar' drop "$work/Album Song $n.wav" || fail "the album window did not take song $n"
    sleep 0.4
  done
  sleep 0.5
  shot album-dropped
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    quit
    echo "fast path: three songs dropped on the album window"
    exit 0
  fi
  # Tall enough for the settings column to show its delivery menus.
  xdotool windowsize --sync "$album" 1200 1100 2>/dev/null || xdotool windowsize "$album" 1200 1100
  sleep 0.6
  eval "$(xdotool getwindowgeometry --shell "$album")"
  AX=$X AY=$Y AW=$WIDTH AH=$HEIGHT
  echo "the album window at $AX,$AY, ${AW}x$AH"
  # Format: the menu's last item is FLAC.
  xdotool mousemove $((AX + AW - ${ALBUM_FORMAT_X:-70})) $((AY + ${ALBUM_FORMAT_Y:-724})) click 1
  sleep 0.5
  xdotool key Up Return
  sleep 0.4
  chip() { xdotool mousemove $((AX + AW - ${ALBUM_CHIP_X:-80})) $((AY + AH - ${ALBUM_CHIP_Y:-38})) click 1; }
  chip
  for _ in $(seq 1 600); do
    grep -q '^Album: Album analyzed\|^Album: Analysis finished with errors' "$work/status.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^Album: Album analyzed' "$work/status.log" || fail "the album was not analysed"
  sleep 0.6
  shot album-planned
  chip
  panel="$(visible_window '^Choose a folder for the mastered album')"
  [ -n "$panel" ] || fail "\"Master Album…\" opened no folder panel"
  sleep 0.5
  xdotool windowactivate --sync "$panel" 2>/dev/null || xdotool windowfocus --sync "$panel" 2>/dev/null || true
  xdotool type --delay 20 "$work/Masters"
  sleep 0.3
  shot album-folder-panel
  xdotool key Return
  for _ in $(seq 1 1200); do
    grep -q '^Album: Album complete\|^Album: Complete with\|^Album: Cancelled' "$work/status.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^Album: Album complete' "$work/status.log" || { sed 's/^/status: /' "$work/status.log"; fail "the album job did not complete"; }
  sleep 0.6
  xdotool windowraise "$album" 2>/dev/null || true
  sleep 0.3
  shot album-done
  for n in 1 2 3; do
    found="$(find "$work/Masters" -name "0$n *" -type f | head -1)"
    [ -n "$found" ] || fail "no file 0$n in $work/Masters"
    ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$found" | grep -q flac || fail "$found is not FLAC"
    echo "mastered: ${found#"$work/"}"
  done
  quit
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = compare ]; then
  start
  # Quick Find is the first entry, then the tools in order: Compare strengths is the eighth.
  open_from_window_menu 8
  compare="$(visible_window '^Compare strengths — Velmar$')"
  [ -n "$compare" ] || fail "the Compare strengths window did not open"
  xdotool windowraise "$compare"; sleep 0.2
  xdotool windowactivate --sync "$compare" 2>/dev/null || xdotool windowfocus --sync "$compare" 2>/dev/null || true
  sleep 0.5
  shot compare-open
  # The view holds the keyboard: Return renders the comparisons.
  xdotool key Return
  sleep 1.5
  shot compare-rendering
  masters=0
  for _ in $(seq 1 1200); do
    masters="$(find "$TMPDIR" -name 'velmar_smart_compare_*.wav' 2>/dev/null | wc -l)"
    [ "$masters" -ge 3 ] && break
    kill -0 "$pid" 2>/dev/null || fail "Velmar ended early"
    sleep 0.1
  done
  [ "$masters" -ge 3 ] || fail "the three directions were never rendered"
  # The third file exists while it is written: give its render time to finish.
  sleep 10
  [ "$(find "$TMPDIR" -name 'velmar_smart_compare_*.wav' | wc -l)" -eq 3 ] || fail "a rendered direction went missing"
  xdotool windowraise "$compare" 2>/dev/null || true
  sleep 0.3
  shot compare-prepared
  eval "$(xdotool getwindowgeometry --shell "$compare")"
  COMPARE_LISTEN_X="${COMPARE_LISTEN_X:-600}" COMPARE_LISTEN_Y="${COMPARE_LISTEN_Y:-372}"
  COMPARE_USE_X="${COMPARE_USE_X:-785}" COMPARE_USE_Y="${COMPARE_USE_Y:-372}"
  xdotool mousemove $((X + COMPARE_LISTEN_X)) $((Y + COMPARE_LISTEN_Y)) click 1
  sleep 1.5
  shot compare-bold-playing
  xdotool mousemove $((X + COMPARE_USE_X)) $((Y + COMPARE_USE_Y)) click 1
  sleep 1.5
  shot compare-used
  grep -q 'Applied Smart settings.' "$work/status.log" 2>/dev/null || fail "using Bold applied no Smart settings"
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = review ]; then
  start
  open_from_window_menu 7
  review="$(visible_window '^Review your master — Velmar$')"
  [ -n "$review" ] || fail "the Review window did not open"
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The finish bar offers "Review master" once the background Smart check is over.
  REVIEW_X="${REVIEW_X:-1085}" REVIEW_Y="${REVIEW_Y:-799}"
  sleep 4
  [ -n "${LOOK_DEBUG:-}" ] && shot review-main && echo "the main window at $X,$Y"
  xdotool mousemove $((X + REVIEW_X)) $((Y + REVIEW_Y)) click 1
  sleep 0.3
  xdotool windowraise "$review" 2>/dev/null || true
  sleep 0.3
  shot review-running
  # The review renders the current master into a private folder of its own first.
  rendered=""
  for _ in $(seq 1 300); do
    rendered="$(find "$TMPDIR" -path '*velmar_master_review_*/Current.wav' 2>/dev/null | head -1)"
    [ -n "$rendered" ] && break
    sleep 0.1
  done
  [ -n "$rendered" ] || fail "Review master started no full-song review"
  sleep 12
  xdotool windowraise "$review" 2>/dev/null || true
  sleep 0.3
  shot review-verdict
  [ -d "$(dirname "$rendered")" ] || fail "the review's folder went: it did not finish"
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "fast path: the review ran to its verdict"
    exit 0
  fi
  # "How this was checked" sits under the moments, near the page's left edge.
  eval "$(xdotool getwindowgeometry --shell "$review")"
  xdotool mousemove $((X + 90)) $((Y + 632)) click 1
  sleep 0.6
  shot review-method
  # The page selector's "Export sound", then the page's "Render and Play": the current master is
  # rendered as the export renders it into the private folder and played on the null output.
  xdotool mousemove $((X + ${REVIEW_SOUND_X:-440})) $((Y + ${REVIEW_SOUND_Y:-96})) click 1
  sleep 0.6
  shot review-sound
  xdotool mousemove $((X + ${REVIEW_RENDER_X:-110})) $((Y + ${REVIEW_RENDER_Y:-330})) click 1
  preview=""
  for _ in $(seq 1 300); do
    preview="$(find "$TMPDIR" -name 'velmar_quality_*.wav' -size +1k 2>/dev/null | head -1)"
    [ -n "$preview" ] && break
    sleep 0.1
  done
  [ -n "$preview" ] || fail "Render and Play rendered no preview"
  sleep 2
  shot review-sound-playing
  sleep 1
  shot review-sound-later
  # Playing, the transport's slider and time move between the two shots.
  cmp -s "$out/review-sound-playing.png" "$out/review-sound-later.png" && fail "the rendered preview does not play"
  # Translation Check from the Window menu: "Car", then the window closed with Ctrl+W; the main
  # window's headphone pill reads as it did before.
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.3
  shot translation-before
  open_from_window_menu 11
  translation="$(visible_window '^Translation Check — Velmar$')"
  [ -n "$translation" ] || fail "the Translation Check window did not open"
  sleep 0.6
  shot translation-normal
  eval "$(xdotool getwindowgeometry --shell "$translation")"
  # "Car", the fourth of the five perspective buttons.
  xdotool mousemove $((X + ${TRANSLATION_CAR_X:-527})) $((Y + ${TRANSLATION_CAR_Y:-422})) click 1
  sleep 1.5
  shot translation-car
  xdotool windowactivate --sync "$translation" 2>/dev/null || xdotool windowfocus --sync "$translation"
  xdotool key ctrl+w
  sleep 0.8
  [ -n "$(visible_windows '^Translation Check — Velmar$')" ] && fail "Ctrl+W left Translation Check open"
  xdotool windowraise "$main"; sleep 0.3
  shot translation-after
  # The pill reads "Headphones" with monitoring off and "Monitoring" with it on.
  pill_crop="${TRANSLATION_PILL_CROP:-130:54:1275:530}"
  pill_before="$(ffmpeg -loglevel error -i "$out/translation-before.png" -vf "crop=$pill_crop" -f md5 - 2>/dev/null)"
  pill_after="$(ffmpeg -loglevel error -i "$out/translation-after.png" -vf "crop=$pill_crop" -f md5 - 2>/dev/null)"
  [ -n "$pill_before" ] && [ "$pill_before" = "$pill_after" ] || fail "closing Translation Check left the headphone pill changed"
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = guided ]; then
  start
  main="$(main_window)"
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.5
  shot guided-card
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "the main window at launch: ${WIDTH}x$HEIGHT"
  xdotool key ctrl+shift+m
  notes="$(visible_window '^Listening Notes — Velmar$')"
  [ -n "$notes" ] || fail "Ctrl+Shift+M opened no Listening Notes window"
  sleep 0.5
  shot guided-notes
  if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "fast path: the song opened, Ctrl+Shift+M opened the notes window"
    exit 0
  fi
  xdotool key Escape
  sleep 0.4
  xdotool windowraise "$main"; sleep 0.2
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  # Once the background Smart check is over the finish bar offers the full-song review.
  DETAILS_X=995 DETAILS_Y=551 MEASURE_X=779 MEASURE_Y=592
  sleep 3
  shot guided-finish
  # The workspace turned down to its end shows the card's optional controls; "Details & checks"
  # sits at the card's trailing edge there.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  for _ in $(seq 1 30); do xdotool click 5; sleep 0.03; done
  sleep 0.5
  [ -n "${LOOK_DEBUG:-}" ] && shot guided-end
  xdotool mousemove $((X + DETAILS_X)) $((Y + DETAILS_Y)) click 1
  sleep 0.5
  # Three turns down bring the delivery check's "Measure master" to the middle of the view.
  for _ in 1 2 3; do xdotool click 5; sleep 0.03; done
  sleep 0.6
  shot guided-details
  # "Measure master" renders the full master through the engine; the summary then shows its figures.
  # It is off while the background Smart check runs: clicked again each second until it starts.
  for _ in $(seq 1 20); do
    xdotool mousemove $((X + MEASURE_X)) $((Y + MEASURE_Y)) click 1
    for _ in $(seq 1 10); do
      grep -q 'Measuring master' "$work/status.log" 2>/dev/null && break 2
      sleep 0.1
    done
  done
  grep -q 'Measuring master' "$work/status.log" || fail "Measure master started no render"
  sleep 4
  shot guided-measured
  # At the minimum size the open details below the card run past the view: the workspace under
  # the pointer, turned down to its end, takes the card above its top.
  xdotool windowsize --sync "$main" 1080 740 2>/dev/null || xdotool windowsize "$main" 1080 740
  sleep 0.6
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  for _ in $(seq 1 30); do xdotool click 5; sleep 0.03; done
  sleep 0.6
  shot guided-pinned
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

if [ "$mode" = root ]; then
  [ ${#files[@]} -gt 0 ] || files=("$work/Demo Song.wav")
  "$velmar" "${files[@]}" 2>>"$work/velmar.err" &
  pid=$!
  if [ -n "$minimum" ]; then
    for _ in $(seq 1 100); do [ -n "$(main_window)" ] && break; sleep 0.1; done
    xdotool windowsize --sync "$(main_window)" 1080 740 2>/dev/null || xdotool windowsize "$(main_window)" 1080 740
  fi
  answer_import_question root-question
  for i in $(seq -w 1 20); do shot "root-$i"; sleep 0.2; done
  main="$(main_window)"
  xdotool windowsize --sync "$main" 1080 740 2>/dev/null || xdotool windowsize "$main" 1080 740
  sleep 0.6
  shot root-minimum
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "the main window at its minimum: ${WIDTH}x$HEIGHT"
  [ -f "$work/status.log" ] && sed 's/^/status: /' "$work/status.log"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "screenshots in $out"
  exit 0
fi

titles=("Headphone Monitoring" "Meters & Analyzers" "Stem EQ" "Repair Workbench" "Velmar Guide" "Review your master"
  "Compare strengths" "Reference & Versions" "Album / Batch Master" "Translation Check" "Listening Notes" "Change History")
start
shot main-window
# The fast run (VELMAR_LOOK_FAST, the CTest entry): the start, the question and the introduction.
if [ -n "${VELMAR_LOOK_FAST:-}" ]; then
  quit
  echo "fast path: the song opened, the question answered, the introduction closed"
  exit 0
fi
for i in "${!titles[@]}"; do
  open_from_window_menu $((i + 2))
  # A loaded machine may take a while to map the window: up to 5 s.
  for _ in $(seq 1 50); do
    count="$(tool_windows | grep -cxF "${titles[$i]} — Velmar" || true)"
    [ "$count" = 0 ] || break
    sleep 0.1
  done
  [ "$count" = 1 ] || fail "\"${titles[$i]}\" has $count windows after choosing it"
  echo "opened: ${titles[$i]}"
done
shot all-tool-windows
tool_windows | grep -qxF "Headphone Monitoring — Velmar" && fail "Translation Check left Headphone Monitoring open"
[ "$(tool_windows | wc -l)" = 11 ] || fail "expected 11 tool windows, have: $(tool_windows | tr '\n' ',')"
echo "11 tool windows open (Translation Check closed Headphone Monitoring)"

meters="$(meters_window)"
xdotool windowmove --sync "$meters" 300 200 || true
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$meters")"
moved="$X,$Y"
shot meters-moved
quit
start
open_from_window_menu 3
meters="$(meters_window)"
eval "$(xdotool getwindowgeometry --shell "$meters")"
[ "$X,$Y" = "$moved" ] || fail "the meters window came back at $X,$Y, not $moved"
echo "the meters window came back at $moved after a restart"
shot meters-restored
# Playing (Space in the main window) for a second: the loudness meter and the spectrum at the top
# of the window move; Space again pauses.
xdotool windowactivate --sync "$(main_window)" 2>/dev/null || xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
sleep 0.2
xdotool key space
xdotool windowraise "$meters"
sleep 1
shot meters-playing
xdotool windowactivate --sync "$(main_window)" 2>/dev/null || xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
sleep 0.2
xdotool key space
xdotool windowraise "$meters"
sleep 0.5
# Scrolled to its end: the stereo field by band, stopped, shows "Play to analyze" on each tile.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
for _ in $(seq 1 15); do xdotool click 5; sleep 0.05; done
sleep 1
shot meters-stereo-field
# Playing (Space in the main window), a second into the three-second song: the particles move.
xdotool windowactivate --sync "$(main_window)" 2>/dev/null || true
sleep 0.2
xdotool key space
xdotool windowraise "$meters"
sleep 1
shot meters-stereo-field-playing
quit

conf="$(grep -rl 'VelmarTool.meters' "$work/config" "$work/home" 2>/dev/null | head -1)"
[ -n "$conf" ] || fail "no stored frame for the meters window"
sed -i 's/^VelmarTool.meters=.*/VelmarTool.meters=5000 5000 940 850/' "$conf"
start
open_from_window_menu 3
meters="$(meters_window)"
eval "$(xdotool getwindowgeometry --shell "$meters")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1200 ] ||
  fail "the meters window stored at 5000,5000 opened at $X,$Y ${WIDTH}x$HEIGHT"
echo "stored at 5000,5000, the meters window opened on screen at $X,$Y ${WIDTH}x$HEIGHT"
shot meters-from-far-off
quit
echo "screenshots in $out"
