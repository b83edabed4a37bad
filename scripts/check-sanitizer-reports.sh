#!/usr/bin/env bash
# Fails when the sanitizers left a report in FOLDER (AddressSanitizer and LeakSanitizer write one
# file a report there, log_path): prints each report, then exits 1. Used by scripts/test.sh and
# scripts/sanitize.sh after their ctest runs, so a report from a child program whose exit status a
# test expected to fail cannot pass unseen.
# Usage: scripts/check-sanitizer-reports.sh FOLDER
set -euo pipefail
reports="$1"
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== sanitizer report: $report" >&2
    cat "$report" >&2
  done
  echo "The sanitizers reported the faults above." >&2
  exit 1
fi
