#!/usr/bin/env bash
# zaliv-cli devices over a folder of disk files: the listing, the empty listing, a missing folder.
set -euo pipefail
cli="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

truncate -s 1M "$dir/0.fixed.img"
truncate -s 256M "$dir/1.img"
truncate -s 3M "$dir/10.img"   # out of reach: three names probe drives 1 and 2 only
truncate -s 1M "$dir/2.fixed.img"
expected=$'Устройство 1 (256 Мбайт)\t\\\\.\\PhysicalDrive1'
got="$("$cli" devices --disks "$dir" 2>/dev/null)" || fail "devices failed"
[ "$got" = "$expected" ] || fail "listing: got [$got]"
got="$(ZALIV_DISK_FOLDER="$dir" "$cli" devices 2>/dev/null)" || fail "devices by variable failed"
[ "$got" = "$expected" ] || fail "listing by variable: got [$got]"

# --long adds the reader's vendor and model; disk files name none.
got="$("$cli" devices --long --disks "$dir" 2>/dev/null)" || fail "devices --long failed"
[ "$got" = "$expected"$'\t?' ] || fail "long listing: got [$got]"

mkdir "$dir/empty"
got="$("$cli" devices --disks "$dir/empty" 2>/dev/null)" || fail "an empty list must not be an error"
[ -z "$got" ] || fail "empty listing: got [$got]"

set +e
"$cli" devices --disks "$dir/absent" >/dev/null 2>&1
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "missing folder gave exit status $rc"
echo ok
