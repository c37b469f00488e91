#!/usr/bin/env bash
# Builds, then runs the image benchmark: zaliv-cli build of a TOLM-6 image of 250 voices of 1 MiB
# against cat of the same files, and the builder's peak resident memory. Optional argument: the folder
# to work in (default: the system's temporary folder); it needs about 600 MB free.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
exec build/bench/image_bench build/cli/zaliv-cli "$@"
