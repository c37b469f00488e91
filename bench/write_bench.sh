#!/usr/bin/env bash
# The writer against dd on the same target in the same run: a 256 MiB image written by the writer
# (16384-byte pieces, pushed out every 4 MiB, flushed at the end; bench/write_bench.cpp) and by
# `dd if=IMAGE of=TARGET bs=1M conv=fsync`, alternately; and the writer's reading back of the card
# against `dd if=TARGET of=/dev/null bs=1M iflag=direct` over the same length. Prints the median and
# best of each, and the ratios of the medians; the targets are at least 0.95 for the write and 0.9 for
# the reading back. One run of `zaliv-cli write` (start-up, card scan and reading back included) is
# shown for comparison.
#
# As root the rounds run twice, on two loop devices over a file of the same size:
#  - with direct I/O (`losetup --direct-io=on`): reads and writes reach the disk below, as a card's
#    reach the card; the targets are judged here;
#  - served from the system's cache: the card is memory, and a reading back that must look at every
#    byte is held to a read that never touches them (dd's); shown, not judged.
# Without root (or where direct I/O cannot be had) a file takes the card's place and is judged.
#
#   bash bench/write_bench.sh [ROUNDS]        (after bash scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"
mib=256
build=build
bench="$build/bench/zaliv_write_bench"
[ -x "$bench" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }

dir="$(mktemp -d)"
loop=""
cleanup() {
  [ -n "$loop" ] && losetup --detach "$loop" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

{ printf 'TOLM'; head -c $((mib * 1048576 - 4)) /dev/urandom; } > "$dir/image.bix"
cat "$dir/image.bix" > /dev/null  # both read it from the cache

mkdir "$dir/disks"
truncate -s 0 "$dir/disks/0.fixed.img"
truncate -s "${mib}M" "$dir/disks/1.img"

# Seconds one command takes, everything written before it already on the disk.
seconds_of() {
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# Best and median of each; the ratio is taken on the medians, which a busy machine disturbs least.
stats() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%s %s", t[1], (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

# The rounds on one target, then its figures; fails when a target is missed and JUDGED is yes.
#   bench_on KIND JUDGED TARGET WRITER-COMMAND... -- CLI-COMMAND...
bench_on() {
  local kind="$1" judged="$2" target="$3"
  shift 3
  local writer=() cli=()
  while [ "$1" != -- ]; do writer+=("$1"); shift; done
  shift
  cli=("$@")
  local writer_times=() dd_times=() verify_times=() ddread_times=()
  # The writer's own figures: the copy (flush included), the reading back and the whole call, in seconds.
  writer_run() {
    sync
    "${writer[@]}" </dev/null 2>/dev/null || { echo "failed: ${writer[*]}" >&2; exit 1; }
  }
  # dd's write and then its read, the read right after the write as the writer's reading back is.
  dd_run() {
    d=$(seconds_of dd if="$dir/image.bix" of="$target" bs=1M conv=fsync,notrunc)
    dr=$(seconds_of dd if="$target" of=/dev/null bs=1M count="$mib" iflag=direct)
  }
  # The writer's result is checked once, outside the timing; then the two take turns going first, so
  # that neither always finds the target as the other left it.
  writer_run >/dev/null
  cmp -s "$dir/image.bix" "$target" || { echo "the writer left the target without the image" >&2; exit 1; }
  local r w v a d dr
  for ((r = 1; r <= rounds; r++)); do
    if ((r % 2)); then
      read -r w v a <<<"$(writer_run)"
      dd_run
    else
      dd_run
      read -r w v a <<<"$(writer_run)"
    fi
    echo "round $r: writer $w s (whole call $a s), dd $d s; reading back $v s, dd iflag=direct $dr s"
    writer_times+=("$w")
    dd_times+=("$d")
    verify_times+=("$v")
    ddread_times+=("$dr")
  done
  local c w_best w_median d_best d_median v_best v_median r_best r_median
  c=$(seconds_of "${cli[@]}")
  read -r w_best w_median <<<"$(stats "${writer_times[@]}")"
  read -r d_best d_median <<<"$(stats "${dd_times[@]}")"
  read -r v_best v_median <<<"$(stats "${verify_times[@]}")"
  read -r r_best r_median <<<"$(stats "${ddread_times[@]}")"

  awk -v mib="$mib" -v wb="$w_best" -v wm="$w_median" -v db="$d_best" -v dm="$d_median" -v c="$c" \
      -v vb="$v_best" -v vm="$v_median" -v rb="$r_best" -v rm="$r_median" -v judged="$judged" \
      -v kind="$kind" -v rounds="$rounds" 'BEGIN {
    printf "target: %s, image %d MiB, %d rounds%s\n", kind, mib, rounds, judged == "yes" ? "" : " (shown, not judged)"
    printf "writer:            median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / wm, wm, mib / wb
    printf "dd bs=1M fsync:    median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / dm, dm, mib / db
    printf "reading back:      median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / vm, vm, mib / vb
    printf "dd iflag=direct:   median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / rm, rm, mib / rb
    printf "zaliv-cli write:   %6.1f MiB/s (%.3f s, with start-up, card scan and reading back)\n", mib / c, c
    printf "ratio writer/dd:   %.2f on medians, %.2f on bests (target >= 0.95)\n", dm / wm, db / wb
    printf "ratio reading/dd:  %.2f on medians, %.2f on bests (target >= 0.90)\n", rm / vm, rb / vb
    exit (judged != "yes" || (dm / wm >= 0.95 && rm / vm >= 0.9)) ? 0 : 1
  }'
}

# A loop device over the disk file with the given direct I/O setting, in $loop; fails where there is none.
attach_loop() {
  loop="$(losetup --find --show --direct-io="$1" "$dir/disks/1.img" 2>/dev/null)" || return 1
  local dio
  dio="$(cat "/sys/block/${loop#/dev/}/loop/dio" 2>/dev/null || echo 0)"
  [ "$1" = off ] || [ "$dio" = 1 ]
}

# Runs the rounds on the loop device now attached, then lets it go.
bench_on_loop() {
  local kind="$1" judged="$2"
  bench_on "$kind" "$judged" "$loop" "$bench" "$dir/image.bix" "$loop" \
    -- "$build/cli/zaliv-cli" write "$dir/image.bix" --device "$loop" --yes --force
  local status=$?
  losetup --detach "$loop"
  loop=""
  return $status
}

# The file of the disks folder as the card, where no loop device can be had.
bench_on_file() {
  bench_on "file (no loop device here)" yes "$dir/disks/1.img" "$bench" "$dir/image.bix" --disks "$dir/disks" \
    -- "$build/cli/zaliv-cli" write "$dir/image.bix" --device 1 --disks "$dir/disks" --yes
}

status=0
if [ "$(id -u)" -ne 0 ]; then
  bench_on_file || status=1
elif attach_loop on; then
  bench_on_loop "loop device $loop with direct I/O" yes || status=1
  echo
  attach_loop off && { bench_on_loop "loop device $loop served from the cache" no || true; }
else
  [ -z "$loop" ] || losetup --detach "$loop"
  loop=""
  if attach_loop off; then
    bench_on_loop "loop device $loop served from the cache (no direct I/O here)" yes || status=1
  else
    bench_on_file || status=1
  fi
fi
exit $status
