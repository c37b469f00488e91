#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each one: first once over every input in its
# regressions folder, then fuzzing from its committed seeds for the given number of runs.
#   bash scripts/fuzz.sh            short run (20000 per target, fixed seed), as CI does
#   bash scripts/fuzz.sh 1000000    longer run; further arguments name the targets to run
# A crash, a hang (10 s per input), a sanitizer report or a broken check fails the script; libFuzzer
# leaves the input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20000
seed=(-seed=1)  # the short run is the same on every machine
if [ $# -gt 0 ]; then
  runs="$1"
  seed=()
  shift
fi
bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j8

build=build-fuzz
mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat "$build/fuzz/fuzzers.txt"; fi)
mkdir -p "$build/artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  bin="$build/fuzz/$t"
  seeds="fuzz/corpus/$t"
  regressions="fuzz/regressions/$t"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$bin" -timeout=10 "$regressions"/* >"$build/artifacts/$t.regressions.log" 2>&1 ||
      { cat "$build/artifacts/$t.regressions.log"; echo "fuzz: $t fails on a regression input" >&2; exit 1; }
  fi
  # New inputs go to a scratch corpus, never into the committed seeds.
  work="$build/corpus/$t"
  rm -rf "$work" && mkdir -p "$work"
  log="$build/artifacts/$t.log"
  if ! "$bin" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "${seed[@]}" \
      -artifact_prefix="$build/artifacts/$t-" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $t failed, see $log" >&2
    exit 1
  fi
  echo "fuzz: $t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
done
