#!/usr/bin/env bash
# Builds the Debian package of zaliv and zaliv-cli from the default build with CPack, leaves it in
# dist/, and checks it with lintian (its findings are printed; an error fails the script).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
rm -rf build/cpack dist
cpack --config build/CPackConfig.cmake -B build/cpack >/dev/null
mkdir -p dist
mv build/cpack/*.deb dist/
deb="$(ls dist/*.deb)"
echo "package: $deb"
# Every finding is printed, informational ones too; an error fails the script.
status=0
lintian --fail-on error --display-info "$deb" >build/lintian.log 2>&1 || status=$?
grep -v '^running with root privileges' build/lintian.log || true
if [ "$status" -ne 0 ]; then
  echo "lintian: errors in $deb" >&2
  exit 1
fi
echo "lintian: no errors"
