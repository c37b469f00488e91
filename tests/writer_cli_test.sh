#!/usr/bin/env bash
# zaliv-cli write: over a folder of disk files, and (as root, with loop devices) on a real loop device.
# Exit status 77 when the loop part cannot run here.
set -euo pipefail
cli="$1"
part="${2:-files}"
dir="$(mktemp -d)"
loop=""
cleanup() {
  [ -n "$loop" ] && losetup --detach "$loop" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the command, keeping its exit status in rc, its standard error in err and that without the
# progress lines ("39 из 39 Кбайт", a plain line each when it is no terminal) in msgs.
run() {
  set +e
  err="$("$cli" "$@" 2>&1 >/dev/null </dev/null)"
  rc=$?
  set -e
  msgs="$(grep -v ' из .*байт' <<<"$err" || true)"
}

{ printf 'TOLM'; head -c 40000 /dev/urandom; } > "$dir/image.bix"
size=$(stat -c %s "$dir/image.bix")

if [ "$part" = files ]; then
  disks="$dir/disks"
  mkdir -p "$disks/1.E"
  truncate -s 1M "$disks/0.fixed.img"
  truncate -s 256M "$disks/1.img"
  echo "old" > "$disks/1.E/old.txt"
  printf 'TOLX' > "$dir/bad.bix"

  run write "$dir/bad.bix" --device 1 --disks "$disks"
  [ "$rc" -eq 1 ] && [[ "$err" == *"Ошибка: Файл неправильный"* ]] || fail "bad image: $rc [$err]"

  # Nobody at the terminal to say yes: the question counts as No and the card stays as it was.
  run write "$dir/image.bix" --device 1 --disks "$disks"
  [ "$rc" -eq 1 ] || fail "unanswered question gave $rc"
  [[ "$err" == *"Устройство 1 содержит файлы на диске E:"* ]] || fail "no files question: [$err]"
  cmp -s -n "$size" "$disks/1.img" /dev/zero || fail "card written without a yes"

  # Anything that is no image file is refused at once: a pipe nobody writes to is never waited on.
  mkfifo "$dir/pipe.bix"
  for bad in "$dir/pipe.bix" "$dir" /dev/zero; do
    set +e
    err="$(timeout 1 "$cli" write "$bad" --device 1 --disks "$disks" --yes 2>&1 >/dev/null </dev/null)"
    rc=$?
    set -e
    [ "$rc" -eq 1 ] && [[ "$err" == *"Ошибка: Файл неправильный"* ]] || fail "$bad: $rc [$err]"
  done

  # An image kept on the card's own volume: refused before anything is touched.
  cp "$dir/image.bix" "$disks/1.E/image.bix"
  run write "$disks/1.E/image.bix" --device 1 --disks "$disks" --yes
  [ "$rc" -eq 1 ] && [[ "$err" == *"Файл образа находится на выбранной карте"* ]] || fail "image on card: $rc [$err]"
  [[ "$err" != *"Заливка"* ]] || fail "image on card was written: [$err]"
  cmp -s -n "$size" "$disks/1.img" /dev/zero || fail "card written with its own image"
  rm "$disks/1.E/image.bix"

  run write "$dir/image.bix" --device 1 --disks "$disks" --yes
  [ "$rc" -eq 0 ] || fail "write gave $rc [$err]"
  [[ "$msgs" == *$'Заливка голосов...\nПроверка...\nГотово'* ]] || fail "messages: [$err]"
  # The write and the reading back each end with how much of all was done.
  [ "$(grep -c '^39 из 39 Кбайт' <<<"$err")" -eq 2 ] || fail "progress: [$err]"
  cmp -s -n "$size" "$disks/1.img" "$dir/image.bix" || fail "card does not hold the image"

  # Without the reading back: no "Проверка...", "Готово" after the flush.
  truncate -s 0 "$disks/1.img" && truncate -s 256M "$disks/1.img"
  run write "$dir/image.bix" --device 1 --disks "$disks" --yes --no-verify
  [ "$rc" -eq 0 ] && [[ "$msgs" == *$'Заливка голосов...\nГотово'* ]] || fail "--no-verify: $rc [$err]"
  cmp -s -n "$size" "$disks/1.img" "$dir/image.bix" || fail "--no-verify: card does not hold the image"

  # Three cards at once, the last too small for the image: the other two are written and verified,
  # each told apart, and the command fails for the one.
  several="$dir/several"
  mkdir -p "$several"
  truncate -s 1M "$several/0.fixed.img"
  truncate -s 1M "$several/1.img"
  truncate -s 1M "$several/2.img"
  truncate -s 20K "$several/3.img"
  run write "$dir/image.bix" --device 1 --device 2 --device 3 --disks "$several" --yes
  [ "$rc" -eq 1 ] || fail "several cards gave $rc [$err]"
  [[ "$msgs" == *"[1] Готово"* && "$msgs" == *"[2] Готово"* ]] || fail "several cards: [$err]"
  [[ "$msgs" == *"[3] Ошибка: Ошибка записи в устройство"* ]] || fail "the small card: [$err]"
  [[ "$msgs" == *"Записано и проверено карт: 2 из 3"* ]] || fail "several cards, summary: [$err]"
  for n in 1 2; do cmp -s -n "$size" "$several/$n.img" "$dir/image.bix" || fail "card $n of several"; done
  run write "$dir/image.bix" --device 1 --device 1 --disks "$several" --yes
  [ "$rc" -eq 2 ] && [[ "$err" == *"уже названа"* ]] || fail "the same card twice: $rc [$err]"

  # The fixed disk 0 is not in the card list: refused unless forced.
  run write "$dir/image.bix" --device 0 --disks "$disks" --yes
  [ "$rc" -eq 2 ] && [[ "$err" == *"--force"* ]] || fail "unlisted disk: $rc [$err]"
  cmp -s "$disks/0.fixed.img" <(head -c 1048576 /dev/zero) || fail "unlisted disk written"
  # --force never writes a fixed disk either.
  run write "$dir/image.bix" --device 0 --disks "$disks" --yes --force
  [ "$rc" -eq 1 ] && [[ "$err" == *"Устройство недоступно"* ]] || fail "forced fixed disk: $rc [$err]"
  cmp -s "$disks/0.fixed.img" <(head -c 1048576 /dev/zero) || fail "fixed disk written with --force"
  run write "$dir/image.bix" --device 7 --disks "$disks" --yes --force
  [ "$rc" -eq 1 ] && [[ "$err" == *"Устройство недоступно"* ]] || fail "absent disk: $rc [$err]"
  echo ok
  exit 0
fi

# The loop part.
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for loop devices"; exit 77; }
truncate -s 128M "$dir/card.img"
loop="$(losetup --find --show "$dir/card.img" 2>/dev/null)" || { echo "skipped: no loop device"; exit 77; }

# A loop device is no card of the list: refused without --force, and nothing written.
run write "$dir/image.bix" --device "$loop" --yes
[ "$rc" -eq 2 ] && [[ "$err" == *"--force"* ]] || fail "loop without --force: $rc [$err]"
cmp -s -n "$size" "$dir/card.img" /dev/zero || fail "loop written without --force"

# A user without rights on the device is told so, on the line after the program's message.
if command -v setpriv >/dev/null; then
  chmod 755 "$dir"
  chmod 644 "$dir/image.bix"
  set +e
  err="$(setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" write "$dir/image.bix" --device "$loop" \
           --yes --force 2>&1 >/dev/null </dev/null)"
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "no rights gave $rc [$err]"
  [[ "$err" == *$'Ошибка: Устройство недоступно\nНет прав на запись в устройство'* ]] || fail "no rights: [$err]"
fi

# An image on the card's own mounted file system: refused with our message, the card stays mounted.
if command -v mkfs.ext4 >/dev/null && mkfs.ext4 -q -F "$loop" 2>/dev/null && mkdir -p "$dir/mnt" &&
   mount "$loop" "$dir/mnt" 2>/dev/null; then
  cp "$dir/image.bix" "$dir/mnt/image.bix"
  run write "$dir/mnt/image.bix" --device "$loop" --yes --force
  mounted=$(findmnt -n -o TARGET --source "$loop" || true)
  umount "$dir/mnt"
  [ "$rc" -eq 1 ] && [[ "$err" == *"Файл образа находится на выбранной карте"* ]] || fail "image on loop card: $rc [$err]"
  [ "$mounted" = "$dir/mnt" ] || fail "the card was let go of: [$mounted]"
fi

# Three loop devices with one command, the last smaller than the image: the two others are written
# and verified all the same.
loops=()
for n in 1 2 3; do
  truncate -s "$([ "$n" -eq 3 ] && echo 20K || echo 8M)" "$dir/card$n.img"
  l="$(losetup --find --show "$dir/card$n.img" 2>/dev/null)" || { echo "skipped: no loop device"; exit 77; }
  loops+=("$l")
done
detach_loops() { for l in "${loops[@]}"; do losetup --detach "$l" 2>/dev/null || true; done; }
trap 'detach_loops; cleanup' EXIT
run write "$dir/image.bix" --device "${loops[0]}" --device "${loops[1]}" --device "${loops[2]}" --yes --force
[ "$rc" -eq 1 ] || fail "three loops gave $rc [$err]"
for n in 0 1; do
  [[ "$msgs" == *"[${loops[$n]}] Готово"* ]] || fail "loop ${loops[$n]} not verified: [$err]"
  cmp -s -n "$size" "$dir/card$((n + 1)).img" "$dir/image.bix" || fail "loop ${loops[$n]} does not hold the image"
done
[[ "$msgs" == *"[${loops[2]}] Ошибка: Ошибка записи в устройство"* ]] || fail "the small loop: [$err]"
[[ "$msgs" == *"Записано и проверено карт: 2 из 3"* ]] || fail "three loops, summary: [$err]"

run write "$dir/image.bix" --device "$loop" --yes --force
[ "$rc" -eq 0 ] || fail "loop write gave $rc [$err]"
[[ "$msgs" == *$'Проверка...\nГотово'* ]] || fail "loop write not read back: [$err]"
cmp -s -n "$size" "$dir/card.img" "$dir/image.bix" || fail "backing file does not hold the image"
echo ok
