#!/usr/bin/env bash
# Compiles de_DE.UTF-8 (comma as decimal separator) into the given folder for the tests.
# Never fails: without the locale sources the tests that need it skip with a message.
set -u
out="$1"
mkdir -p "$out"
if [ -e "$out/de_DE.UTF-8/LC_NUMERIC" ]; then exit 0; fi
if ! localedef -i de_DE -f UTF-8 "$out/de_DE.UTF-8" 2>"$out/localedef.log"; then
  # localedef also exits non-zero for warnings; the locale counts when it was written.
  if [ ! -e "$out/de_DE.UTF-8/LC_NUMERIC" ]; then
    echo "could not build de_DE.UTF-8 (install the Debian package 'locales'); see $out/localedef.log"
  fi
fi
exit 0
