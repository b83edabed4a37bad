#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need; a no-op when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsndfile1-dev ffmpeg
  libfftw3-dev libboost-math-dev
  nlohmann-json3-dev libcli11-dev
  libgtest-dev libebur128-dev
  qt6-base-dev
  locales
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
