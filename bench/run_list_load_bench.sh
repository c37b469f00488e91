#!/usr/bin/env bash
# Builds, then runs the list benchmark: "Добавить списком" in the window, off screen, with lists of
# 10,000 and 20,000 sound files. Optional argument: the folder to work in (default: the system's
# temporary folder); it needs about 20 MB free.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
exec build/bench/list_load_bench "$@"
