#!/usr/bin/env bash
# The committed pictures are what the committed generator draws: the window's XPM pictures and the
# program icon at every size of the desktop's theme, byte for byte.
set -euo pipefail
root="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/icons" "$out/theme"
python3 "$root/resources/tools/make_icons.py" "$out/icons" "$out/theme"
status=0
for f in "$root"/resources/icons/*.xpm "$root"/packaging/icons/*.png; do
  case "$f" in *.xpm) made="$out/icons/$(basename "$f")" ;; *) made="$out/theme/$(basename "$f")" ;; esac
  cmp -s "$f" "$made" || { echo "differs from what the generator draws: $f" >&2; status=1; }
done
# Every size the generator draws is committed and installed.
for made in "$out"/theme/*.png; do
  [ -f "$root/packaging/icons/$(basename "$made")" ] || { echo "not committed: packaging/icons/$(basename "$made")" >&2; status=1; }
done
[ "$status" -eq 0 ] && echo "icons: as generated"
exit "$status"
