#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need (ffmpeg, sox and
# espeak-ng only for the encoder's benchmark).
# Idempotent: installs only what is missing; apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev-tools
  libqt6svg6 qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation libfontconfig-dev
  clang clang-format libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix
  pulseaudio pulseaudio-utils
  xvfb xauth
  libsndfile1-dev libsoxr-dev
  ffmpeg sox espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
