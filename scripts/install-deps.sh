#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need (ffmpeg, sox and
# espeak-ng only for the encoder's benchmark).
# Idempotent: installs only what is missing; apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools
  libqt6svg6 qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation libfontconfig-dev
  clang clang-format libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
  # audition: the sound server's client library; a server and its tools for the tests
  libpulse-dev pulseaudio pulseaudio-utils
  xvfb xauth x11-utils
  qt6-translations-l10n
  python3
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info man-db
  # the system's disk service: sd-bus for the program; for its tests a real udisks2, polkit, bus and
  # device manager, and mkfs.ext4, losetup, setpriv and useradd
  libsystemd-dev
  udisks2 policykit-1 dbus udev systemd e2fsprogs util-linux passwd
  # recordings: reading and resampling; ffmpeg, sox and espeak-ng for the encoder's benchmark only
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
