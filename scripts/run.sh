#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
if [ -x build/app/zaliv ]; then
  exec build/app/zaliv "$@"
fi
exec build/cli/zaliv-cli --help
