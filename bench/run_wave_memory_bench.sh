#!/usr/bin/env bash
# Builds, then runs the preview memory benchmark: the peak resident memory of zaliv-cli wave and play
# on voices of an hour and on sparse files whose headers claim more. Optional argument: the folder to
# work in (default: the system's temporary folder); it needs about 160 MB free.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
exec build/bench/wave_memory_bench build/cli/zaliv-cli "$@"
