#!/usr/bin/env bash
# The writer against dd on the same target in the same run: a 256 MiB image written by
# `zaliv-cli write` (16384-byte pieces, flushed every few MiB and at the end) and by
# `dd bs=1M conv=fsync`, to a loop device (as root) or else to a file-backed card. Prints both
# throughputs and their ratio; the target is a ratio of at least 0.9.
#
#   bash bench/write_bench.sh [PATH-TO-zaliv-cli] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/cli/zaliv-cli}"
rounds="${2:-3}"
[ -x "$cli" ] || { echo "no $cli: build first (bash scripts/build.sh)" >&2; exit 1; }
mib=256

dir="$(mktemp -d)"
loop=""
cleanup() {
  [ -n "$loop" ] && losetup --detach "$loop" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

{ printf 'TOLM'; head -c $((mib * 1048576 - 4)) /dev/urandom; } > "$dir/image.bix"
cat "$dir/image.bix" > /dev/null  # both read it from the cache

# The target: a loop device over a file of the card's size, or that file itself as disk 1 of a folder.
mkdir "$dir/disks"
truncate -s 0 "$dir/disks/0.fixed.img"
truncate -s "${mib}M" "$dir/disks/1.img"
if [ "$(id -u)" -eq 0 ] && loop="$(losetup --find --show "$dir/disks/1.img" 2>/dev/null)"; then
  target="$loop"
  kind="loop device $loop"
  writer=("$cli" write "$dir/image.bix" --device "$loop" --yes --force)
else
  loop=""
  target="$dir/disks/1.img"
  kind="file (no loop device here)"
  writer=("$cli" write "$dir/image.bix" --device 1 --disks "$dir/disks" --yes)
fi

now() { date +%s.%N; }
seconds_of() {
  local start end
  sync
  start=$(now)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(now)
  echo "$end - $start" | bc -l
}

best_writer=""
best_dd=""
for ((r = 1; r <= rounds; r++)); do
  w=$(seconds_of "${writer[@]}")
  d=$(seconds_of dd if="$dir/image.bix" of="$target" bs=1M conv=fsync,notrunc)
  cmp -s "$dir/image.bix" "$target" || { echo "target does not hold the image after round $r" >&2; exit 1; }
  printf 'round %d: writer %.3f s, dd %.3f s\n' "$r" "$w" "$d"
  if [ -z "$best_writer" ] || (($(echo "$w < $best_writer" | bc -l))); then best_writer=$w; fi
  if [ -z "$best_dd" ] || (($(echo "$d < $best_dd" | bc -l))); then best_dd=$d; fi
done

writer_rate=$(echo "$mib / $best_writer" | bc -l)
dd_rate=$(echo "$mib / $best_dd" | bc -l)
ratio=$(echo "$writer_rate / $dd_rate" | bc -l)
printf 'target: %s, image %d MiB, best of %d\n' "$kind" "$mib" "$rounds"
printf 'writer: %.1f MiB/s\ndd:     %.1f MiB/s\nratio:  %.2f (target >= 0.90)\n' "$writer_rate" "$dd_rate" "$ratio"
(($(echo "$ratio >= 0.9" | bc -l))) || { echo "below target" >&2; exit 1; }
