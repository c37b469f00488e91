#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. With "sanitize" as argument, the same tests
# run built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j"$(nproc)"
