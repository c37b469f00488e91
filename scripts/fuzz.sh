#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each one: first once over every input in its
# regressions folder, then fuzzing from its committed seeds for the given number of runs.
#   bash scripts/fuzz.sh            short run (20000 per target, 3000 for sysfs_fuzz, fixed seed), as CI does
#   bash scripts/fuzz.sh 1000000    longer run; further arguments name the targets to run
#   FUZZ_JOBS=8 bash scripts/fuzz.sh 1000000 sysfs_fuzz
#                                   the runs shared among 8 processes fuzzing side by side
# A crash, a hang (10 s per input), a sanitizer report or a broken check fails the script; libFuzzer
# leaves the input in build-fuzz/runs-N/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20000
seed=(-seed=1)  # the short run is the same on every machine
# Targets whose one run is slow (a whole sysfs tree made and read) get fewer runs in the short check.
declare -A short_runs=([sysfs_fuzz]=3000)
short=1
if [ $# -gt 0 ]; then
  runs="$1"
  seed=()
  short=0
  shift
fi
bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j8

build=build-fuzz
out="$build/runs-$runs"  # logs, scratch corpora and findings of this run length, apart from others
mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat "$build/fuzz/fuzzers.txt"; fi)
mkdir -p "$out"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  bin="$build/fuzz/$t"
  seeds="fuzz/corpus/$t"
  regressions="fuzz/regressions/$t"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$bin" -timeout=10 "$regressions"/* >"$out/$t.regressions.log" 2>&1 ||
      { cat "$out/$t.regressions.log"; echo "fuzz: $t fails on a regression input" >&2; exit 1; }
  fi
  # New inputs go to a scratch corpus, never into the committed seeds.
  work="$out/corpus-$t"
  rm -rf "$work" && mkdir -p "$work"
  log="$out/$t.log"
  target_runs="$runs"
  [ "$short" -eq 0 ] || target_runs="${short_runs[$t]:-$runs}"
  jobs="${FUZZ_JOBS:-1}"
  options=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "${seed[@]}"
           -artifact_prefix="$PWD/$out/$t-")
  if [ "$jobs" -gt 1 ]; then
    # Each job writes its own log (fuzz-N.log) in the current folder.
    root="$PWD"
    status=0
    ( cd "$out" && rm -f fuzz-*.log &&
      "$root/$bin" -runs=$(( (target_runs + jobs - 1) / jobs )) -jobs="$jobs" -workers="$jobs" "${options[@]}" \
        "$root/$work" "$root/$seeds" >/dev/null 2>&1 ) || status=$?
    cat "$out"/fuzz-*.log >"$log"
    # A job's finding may not reach the exit status of the process that ran the jobs.
    ! grep -qE '^==[0-9]+== ?ERROR|^SUMMARY: ' "$log" || status=1
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log"
      echo "fuzz: $t failed, see $log" >&2
      exit 1
    fi
  elif ! "$bin" -runs="$target_runs" "${options[@]}" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $t failed, see $log" >&2
    exit 1
  fi
  executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{ n += $NF } END { print n }')
  echo "fuzz: $t: $executed runs, no finding"
done
