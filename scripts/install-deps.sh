#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need; a no-op when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build ccache
  lld  # the linker (CMakeLists.txt): far cheaper than GNU ld on the test programs
  libsndfile1-dev ffmpeg lame
  libeigen3-dev  # the on-device models of the application
  libfftw3-dev libboost-math-dev
  nlohmann-json3-dev libcli11-dev
  libgtest-dev libebur128-dev
  qt6-base-dev qt6-svg-dev
  libqt6opengl6-dev  # the GL drawing of the spectrum analyzer and the particle scopes
  fonts-inter  # the interface's font (Noto Sans and DejaVu Sans stand in when it is missing)
  portaudio19-dev libsoxr-dev
  # A user-level sound server for the real-audio test (app.shell.sound_server_playback): PortAudio
  # reaches it through ALSA's pulse plugin; parec records the null sink's monitor.
  pulseaudio pulseaudio-utils libasound2-plugins
  libmysofa-dev  # reads the MIT KEMAR measurements (libmysofa1) into the head-related table at build time
  libzip-dev  # the ZIP package of all formats
  libpng-dev  # the gallery writes its sheets through libpng
  locales
  jq  # the summary that scripts/run-demo.sh prints
  xvfb  # the Velmar program tried on a virtual X display (xvfb-run)
  xdotool  # scripts/xvfb-look.sh: opens the tool windows from the menu as a user would
  x11-utils  # xprop: the installed program's window icon, read under Xvfb
  desktop-file-utils appstream  # the installed desktop entry and metadata validated
)

# The fuzz targets need clang; only scripts/fuzz.sh asks for it, so builds and CI do not pay for it.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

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
# Another install may hold the package-manager lock (a fresh desktop often runs one at first
# boot): wait up to ten minutes for it instead of failing at once.
APT_WAIT=(-o DPkg::Lock::Timeout=600)
# Older apt releases let "update" fail at once on the package-list lock whatever the timeout:
# retry that case for up to ten minutes as well; any other failure stops the script.
for attempt in $(seq 1 60); do
  if log="$($SUDO apt-get "${APT_WAIT[@]}" update -qq 2>&1)"; then break; fi
  if [ "$attempt" -eq 60 ] || ! grep -qi "lock" <<<"$log"; then
    printf '%s\n' "$log" >&2
    exit 1
  fi
  sleep 10
done
$SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
