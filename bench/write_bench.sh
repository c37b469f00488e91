#!/usr/bin/env bash
# The writer against dd on the same target in the same run: a 256 MiB image written by the writer
# (16384-byte pieces, pushed out every 4 MiB, flushed at the end; bench/write_bench.cpp) and by
# `dd if=IMAGE of=TARGET bs=1M conv=fsync`, alternately, to a loop device (as root) or else to a
# file. Prints the median and best of each, and the ratio of the medians; the target is at least 0.9.
# One run of `zaliv-cli write` (start-up and card scan included) is shown for comparison.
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
if [ "$(id -u)" -eq 0 ] && loop="$(losetup --find --show "$dir/disks/1.img" 2>/dev/null)"; then
  target="$loop"
  kind="loop device $loop"
  writer=("$bench" "$dir/image.bix" "$loop")
  cli=("$build/cli/zaliv-cli" write "$dir/image.bix" --device "$loop" --yes --force)
else
  loop=""
  target="$dir/disks/1.img"
  kind="file (no loop device here)"
  writer=("$bench" "$dir/image.bix" --disks "$dir/disks")
  cli=("$build/cli/zaliv-cli" write "$dir/image.bix" --device 1 --disks "$dir/disks" --yes)
fi

# Seconds one command takes, everything written before it already on the disk.
seconds_of() {
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

writer_times=()
dd_times=()
# The writer's result is checked once, outside the timing; then the two take turns going first, so
# that neither always finds the target as the other left it.
seconds_of "${writer[@]}" >/dev/null
cmp -s "$dir/image.bix" "$target" || { echo "the writer left the target without the image" >&2; exit 1; }
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then
    w=$(seconds_of "${writer[@]}")
    d=$(seconds_of dd if="$dir/image.bix" of="$target" bs=1M conv=fsync,notrunc)
  else
    d=$(seconds_of dd if="$dir/image.bix" of="$target" bs=1M conv=fsync,notrunc)
    w=$(seconds_of "${writer[@]}")
  fi
  echo "round $r: writer $w s, dd $d s"
  writer_times+=("$w")
  dd_times+=("$d")
done
c=$(seconds_of "${cli[@]}")

# Best and median of each; the ratio is taken on the medians, which a busy machine disturbs least.
stats() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%s %s", t[1], (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
read -r w_best w_median <<<"$(stats "${writer_times[@]}")"
read -r d_best d_median <<<"$(stats "${dd_times[@]}")"

awk -v mib="$mib" -v wb="$w_best" -v wm="$w_median" -v db="$d_best" -v dm="$d_median" -v c="$c" \
    -v kind="$kind" -v rounds="$rounds" 'BEGIN {
  printf "target: %s, image %d MiB, %d rounds\n", kind, mib, rounds
  printf "writer:          median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / wm, wm, mib / wb
  printf "dd bs=1M fsync:  median %6.1f MiB/s (%.3f s), best %6.1f MiB/s\n", mib / dm, dm, mib / db
  printf "zaliv-cli write: %6.1f MiB/s (%.3f s, with start-up and card scan)\n", mib / c, c
  printf "ratio writer/dd: %.2f on medians, %.2f on bests (target >= 0.90)\n", dm / wm, db / wb
  exit (dm / wm >= 0.9) ? 0 : 1
}'
