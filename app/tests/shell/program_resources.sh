#!/usr/bin/env bash
# The resource folder beside the built Velmar is made by building Velmar alone, as the README's
# first command does: every file in it (whose presence and soundness the meter suite's
# ProgramResources test checks) is written by a command of Velmar's own build graph, not by a
# target that only a full build runs. Skips (77) where the build does not use Ninja.
# Usage: program_resources.sh BUILD_DIR
set -euo pipefail
build="$1"
root="$build/app/src/shell/resources"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$build/build.ninja" ] || { echo "not a Ninja build: skipped"; exit 77; }
[ -d "$root" ] || fail "no resource folder $root (build Velmar first)"
commands="$(ninja -C "$build" -t commands Velmar)"
count=0
while IFS= read -r -d '' file; do
  [[ "$commands" == *" $file"* ]] || fail "building Velmar alone does not write ${file#"$root"/}"
  count=$((count + 1))
done < <(find "$root" -type f -print0)
[ "$count" -gt 0 ] || fail "the resource folder is empty"
echo "building Velmar alone writes all $count files of its resource folder"
