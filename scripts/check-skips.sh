#!/usr/bin/env bash
# Counts the GoogleTest tests that skipped in a CTest run and fails on any skip not listed below.
# A skip is allowed only where the machine cannot offer what the test needs (a locale, the root
# user, the ordinary scheduling policy, mounting a tmpfs, ffmpeg as the outside true-peak meter); a missing
# engine command or feature is a failure. Then lists the test scripts that skipped whole, each with
# the reason it printed: such a test skips only by a line "<what> is missing (…): skipped" (CTest
# marks it skipped from that line, SKIP_REGULAR_EXPRESSION), so one that stops without saying why
# fails in CTest itself.
# Usage: scripts/check-skips.sh [CTEST_LOG] (default: build/Testing/Temporary/LastTest.log).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LOG="${1:-${BUILD_DIR:-$ROOT/build}/Testing/Temporary/LastTest.log}"
ALLOWED=(
  NumberText.StaysLocaleFreeUnderACommaDecimalLocale
  KnobValueScale.CommaLocaleChangesNeitherLabelsNorReading
  EngineRunnerTest.MasterRunsAtTheCallersPriorityEverythingElseAsBatch
  MasterArguments.NumberTextsUnderACommaDecimalLocale
  AnalysisRequest.NumbersStayPointDecimalUnderACommaLocale
  PrivateTempFolder.FolderOfAnotherUserIsNotUsed
  FullDisk.EveryFormatOnAFullTmpfsNamesTheFullDiskAndLeavesTheOldFile
  CustomPresetStoreTest.AWriteTheDiskRefusesIsReportedWithItsReasonAndTriedAgainLater
  CustomPresetsTest.EveryOperationOnAReadOnlyDiskSaysThePresetWasNotSaved
  HeadphoneStore.WritesTheDiskRefusesSayWhy
  BrightAndDemo/MasterCeiling.StandardMetersFindEveryDeliveryWithinTheCeiling/bright
  BrightAndDemo/MasterCeiling.StandardMetersFindEveryDeliveryWithinTheCeiling/demo
)
[ -f "$LOG" ] || { echo "check-skips: no test log at $LOG" >&2; exit 2; }
# GoogleTest reports each skipped test as "[  SKIPPED ] Suite.Name (N ms)".
mapfile -t skipped < <(sed -n 's/^\[  SKIPPED \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/]*\) (.*$/\1/p' "$LOG" | sort -u)
unexpected=()
for name in "${skipped[@]}"; do
  allowed=0
  for ok in "${ALLOWED[@]}"; do [ "$name" = "$ok" ] && allowed=1; done
  [ $allowed = 1 ] || unexpected+=("$name")
done
echo "skipped tests: ${#skipped[@]} (${#unexpected[@]} unexpected)"
for name in "${skipped[@]}"; do echo "  skipped: $name"; done
# The log names each test ("N/M Test: NAME") above its output.
mapfile -t whole < <(awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /is missing.*: skipped$/ { print name ": " $0 }' "$LOG" | sort -u)
echo "test scripts skipped whole: ${#whole[@]}"
for line in "${whole[@]}"; do echo "  skipped: $line"; done
if [ ${#unexpected[@]} -gt 0 ]; then
  for name in "${unexpected[@]}"; do echo "unexpected skip: $name" >&2; done
  exit 1
fi
