#!/usr/bin/env bash
# The device library and its tests built for Windows with MinGW (preset "windows-device") and run
# under Wine: the file-backed disks, the card list, the writer, the private temporary folder and the
# UTF-8 paths. Wine runs in a fresh temporary prefix whose user has a Cyrillic name and whose code
# page is Latin, as on a machine where a path passed through the narrow "A" calls breaks: every test's
# files lie under that user's folder. Exits 77 (skipped) when Wine cannot run here, and says why.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset windows-device >/dev/null
cmake --build --preset windows-device -j"$(nproc)"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
  echo "Windows tests skipped: Wine (package wine64) is not installed" >&2
  exit 77
fi

WINEPREFIX="$(mktemp -d)"
boot_log="$(mktemp)"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" USER="Пользователь" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$boot_log"' EXIT

# One Wine server for the whole run, not one started for each test.
if ! "$wineserver" -p >"$boot_log" 2>&1 || ! "$wine" wineboot --init >>"$boot_log" 2>&1 || ! "$wine" cmd /c exit 0 >>"$boot_log" 2>&1; then
  echo "Windows tests skipped: Wine cannot run here:" >&2
  tail -n 5 "$boot_log" >&2
  exit 77
fi
ctest --preset windows-device -j"$(nproc)"
