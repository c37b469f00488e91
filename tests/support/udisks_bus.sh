#!/usr/bin/env bash
# A real system disk service for tests: a system bus of the test's own, polkitd with rules for two
# test users, a device manager (systemd-udevd) that sees only the test's loop devices, and udisksd,
# with a loop device holding a mounted ext4 that udisks2 takes for an SD card.
#
#   udisks_bus.sh start DIR [partitioned]
#                               starts everything, with DIR (made if missing) for its files; writes
#                               DIR/env, KEY=VALUE lines (see below); exit 77 with the reason where
#                               it cannot run here. "partitioned": the card has two partitions, each
#                               with an ext4, both mounted
#   udisks_bus.sh stop DIR      stops by pid and removes what start made, in the order that leaves
#                               nothing behind, and restores what did not exist before
#   udisks_bus.sh run CMD...    start (whole card), CMD with the values of DIR/env in its
#                               environment, stop; the exit status of CMD (77 when start could not run)
#
# DIR/env: DBUS_SYSTEM_BUS_ADDRESS; ZALIV_UDISKS_CARD (/dev/loopN, an "SD card" with an ext4 mounted
# on ZALIV_UDISKS_MOUNT, the first partition's when partitioned), ZALIV_UDISKS_CARD_NUMBER (its
# MAJOR:MINOR), ZALIV_UDISKS_CARD_BACKING (its file), ZALIV_UDISKS_MOUNTED (the MAJOR:MINOR of each
# mounted file system of the card, blank-separated); ZALIV_UDISKS_PLAIN, ZALIV_UDISKS_PLAIN_NUMBER, ZALIV_UDISKS_PLAIN_BACKING (a loop device the
# device manager gives nothing but its entry: udisks2 calls it a system disk); ZALIV_UDISKS_ALLOWED
# and ZALIV_UDISKS_REFUSED, two users in no group but their own, whom polkit lets unmount and open
# any disk, and refuses everything of udisks2. Run a program as one of them with
#   setpriv --reuid=USER --regid=USER --init-groups env DBUS_SYSTEM_BUS_ADDRESS=... PROGRAM
#
# Only one such service can run on a machine at a time (the device manager's socket, udisks2's
# state folders and polkit's rules folder are the machine's): start waits for the one before to stop.
set -euo pipefail

allowed=zalivcard
refused=zalivdeny
rule=/etc/polkit-1/rules.d/49-zaliv-test.rules
lock=/run/lock/zaliv-udisks-bus.lock
# Folders the daemons make where they are missing; removed again only if they were.
made_by_daemons=(/run/udev /dev/block /dev/disk /run/udisks2 /var/lib/udisks2)

skip() { echo "skipped: $*" >&2; exit 77; }
log() { echo "udisks_bus: $*" >&2; }

# Waits up to about 10 s for a condition (a command) to hold.
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# A stopped daemon stays a zombie until its parent reaps it: gone counts as gone or dead.
gone() {
  local state
  state="$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" || return 0
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# MAJOR:MINOR of a device node.
number() { printf '%d:%d' "0x$(stat -c %t "$1")" "0x$(stat -c %T "$1")"; }

stop_pid() {
  local file="$1" pid
  [ -f "$file" ] || return 0
  pid="$(cat "$file")"
  rm -f "$file"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  wait_for gone "$pid" || { kill -KILL "$pid" 2>/dev/null || true; wait_for gone "$pid" || true; }
}

start() {
  local T="$1" layout="${2:-whole}"
  [ "$(id -u)" -eq 0 ] || skip "needs root (a system bus, polkitd, a device manager and loop devices)"
  local tool
  for tool in dbus-daemon /usr/lib/polkit-1/polkitd /usr/libexec/udisks2/udisksd /lib/systemd/systemd-udevd \
              udevadm busctl unshare losetup mkfs.ext4 mount useradd userdel setpriv flock sfdisk partx; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
  done

  mkdir -p "$T"
  T="$(cd "$T" && pwd)"
  chmod 0755 "$T"
  # The test users must reach the bus socket through every folder above it.
  local up="$T" mode
  while [ "$up" != / ]; do
    up="$(dirname "$up")"
    mode="$(stat -c %a "$up")"
    (( ${mode: -1} & 1 )) || skip "the test users cannot reach $T ($up is closed to others)"
  done

  exec 9>"$lock"
  flock -w 120 9 || skip "another test's disk service did not stop within 2 minutes"
  [ -S /run/udev/control ] && skip "a device manager already runs on this machine"
  # Whatever happens from here on, stop undoes it.
  echo "$T" >"$T/started"
  setsid sleep 2147483647 </dev/null >/dev/null 2>&1 &
  echo $! >"$T/lock.pid"
  exec 9>&-

  local dir
  : >"$T/absent"
  for dir in "${made_by_daemons[@]}"; do [ -e "$dir" ] || echo "$dir" >>"$T/absent"; done

  # The bus: the system bus's own configuration, listening on a socket of ours, as root, in the
  # foreground, starting no services and logging nowhere.
  sed -e '/<user>/d' -e '/<fork\/>/d' -e '/<standard_system_servicedirs\/>/d' -e '/<servicehelper>/d' \
      -e '/<pidfile>/d' -e '/<syslog\/>/d' -e '/selinux/d' \
      -e "s|<listen>.*</listen>|<listen>unix:path=$T/system_bus_socket</listen>|" \
      -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
      /usr/share/dbus-1/system.conf >"$T/bus.conf"
  dbus-daemon --config-file="$T/bus.conf" --fork --print-pid=3 3>"$T/bus.pid" </dev/null >/dev/null 2>"$T/bus.log"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$T/system_bus_socket"

  # The users, unless a run before left them behind.
  local user
  : >"$T/users"
  for user in "$allowed" "$refused"; do
    if ! id "$user" >/dev/null 2>&1; then
      useradd --create-home --user-group --shell /usr/sbin/nologin "$user"
      echo "$user" >>"$T/users"
    fi
    if id -nG "$user" | tr ' ' '\n' | grep -qx disk; then
      log "$user is in group disk"
      return 1
    fi
  done

  cat >"$rule" <<RULE
// Written by the program's tests for the time they run; removed when they end.
polkit.addRule(function(action, subject) {
  if (subject.user == "$allowed" && ["org.freedesktop.udisks2.filesystem-unmount-others",
      "org.freedesktop.udisks2.open-device", "org.freedesktop.udisks2.open-device-system"]
      .indexOf(action.id) >= 0) return polkit.Result.YES;
  if (subject.user == "$refused" && action.id.indexOf("org.freedesktop.udisks2.") == 0)
    return polkit.Result.NO;
});
RULE
  setsid /usr/lib/polkit-1/polkitd --no-debug </dev/null >"$T/polkitd.log" 2>&1 &
  echo $! >"$T/polkitd.pid"

  local card plain
  truncate -s 64M "$T/card.img" "$T/plain.img"
  [ "$layout" = partitioned ] && printf 'label: dos\n,32M,L\n,,L\n' | sfdisk --quiet "$T/card.img"
  card="$(losetup --find --show --partscan "$T/card.img")" || skip "no loop device"
  echo "$card" >"$T/loops"
  plain="$(losetup --find --show "$T/plain.img")" || skip "no second loop device"
  echo "$plain" >>"$T/loops"

  # The device manager, in a mount namespace of its own that sees one rule: the card's loop device is
  # an SD card. It must run before the card's file system is mounted, or its namespace keeps a copy
  # of that mount and the card stays busy after the unmount. For the same reason its namespace lets
  # go at once of its copies of the loop-device file systems that other tests running beside have
  # mounted: the machine's mounts are private, so their unmount would never reach that copy. (The
  # mount table writes a blank in a mount point as \040: printf %b turns it back.)
  mkdir -p "$T/rules" "$T/empty"
  cat >"$T/rules/99-zaliv-test.rules" <<RULE
SUBSYSTEM!="block", GOTO="zaliv_end"
KERNEL!="${card#/dev/}|${card#/dev/}p[0-9]*", GOTO="zaliv_end"
IMPORT{builtin}="blkid"
ENV{ID_SERIAL}="zaliv_test_card_0001", ENV{ID_VENDOR}="Zaliv", ENV{ID_MODEL}="Test_Card", ENV{ID_DRIVE_FLASH_SD}="1"
LABEL="zaliv_end"
RULE
  cat >"$T/udevd.sh" <<SCRIPT
awk '{ for (i = 7; i < NF; i++) if (\$i == "-") { if (\$(i + 2) ~ /^\\/dev\\/loop/) print \$5; break } }' \\
  /proc/self/mountinfo | sort -r | while read -r m; do umount -l "\$(printf '%b' "\$m")"; done
mount --bind '$T/rules' /usr/lib/udev/rules.d && mount --bind '$T/empty' /etc/udev/rules.d &&
  exec /lib/systemd/systemd-udevd
SCRIPT
  setsid unshare -m sh "$T/udevd.sh" \
    </dev/null >"$T/udevd.log" 2>&1 &
  echo $! >"$T/udevd.pid"
  wait_for test -S /run/udev/control || { log "the device manager did not start: $(cat "$T/udevd.log")"; return 1; }

  # Initialised in full and synced, so that the card's bytes change no more on their own: a test
  # can tell that nothing was written by comparing them.
  local volumes=("$card") volume mounted="" i=0
  if [ "$layout" = partitioned ]; then
    # Kernels without the partition table's parser leave the scan to us.
    [ -b "${card}p1" ] || partx --add "$card"
    [ -b "${card}p2" ] || { log "the card's partitions did not appear"; return 1; }
    volumes=("${card}p1" "${card}p2")
  fi
  for volume in "${volumes[@]}"; do
    echo "$volume" >>"$T/volumes"
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$volume"
    local at="$T/mnt"
    [ "$i" -gt 0 ] && at="$T/mnt$i"
    mkdir -p "$at"
    mount "$volume" "$at"
    echo "old card" >"$at/old.txt"
    sync -f "$at/old.txt"
    mounted="${mounted:+$mounted }$(number "$volume")"
    i=$((i + 1))
  done
  udevadm trigger --action=add --settle "$card" "$plain" "${volumes[@]}"

  setsid /usr/libexec/udisks2/udisksd </dev/null >"$T/udisksd.log" 2>&1 &
  echo $! >"$T/udisksd.pid"
  wait_for busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status org.freedesktop.UDisks2 >/dev/null 2>&1 ||
    { log "udisksd did not start: $(cat "$T/udisksd.log")"; return 1; }
  wait_for busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status org.freedesktop.PolicyKit1 >/dev/null 2>&1 ||
    { log "polkitd did not start: $(cat "$T/polkitd.log")"; return 1; }

  cat >"$T/env" <<ENV
DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS
ZALIV_UDISKS_CARD=$card
ZALIV_UDISKS_CARD_NUMBER=$(number "$card")
ZALIV_UDISKS_CARD_BACKING=$T/card.img
ZALIV_UDISKS_MOUNT=$T/mnt
ZALIV_UDISKS_MOUNTED=$mounted
ZALIV_UDISKS_PLAIN=$plain
ZALIV_UDISKS_PLAIN_NUMBER=$(number "$plain")
ZALIV_UDISKS_PLAIN_BACKING=$T/plain.img
ZALIV_UDISKS_ALLOWED=$allowed
ZALIV_UDISKS_REFUSED=$refused
ENV
}

stop() {
  local T="$1"
  [ -f "$T/started" ] || return 0
  T="$(cat "$T/started")"
  stop_pid "$T/udisksd.pid"
  local loop
  if [ -f "$T/volumes" ]; then
    while read -r loop; do
      while findmnt --source "$loop" >/dev/null 2>&1; do umount "$loop" || break; done
    done <"$T/volumes"
    rm -f "$T/volumes"
  fi
  if [ -f "$T/loops" ]; then
    while read -r loop; do
      losetup --detach "$loop" 2>/dev/null || true
      # The device manager may have given the node another owner or mode.
      if [ -b "$loop" ]; then chown root:root "$loop"; chmod 0600 "$loop"; fi
    done <"$T/loops"
    rm -f "$T/loops"
  fi
  stop_pid "$T/udevd.pid"
  stop_pid "$T/polkitd.pid"
  stop_pid "$T/bus.pid"
  rm -f "$rule"
  local user
  if [ -f "$T/users" ]; then
    while read -r user; do userdel --remove "$user" 2>/dev/null || true; done <"$T/users"
    rm -f "$T/users"
  fi
  local dir
  if [ -f "$T/absent" ]; then
    while read -r dir; do rm -rf "$dir"; done <"$T/absent"
    rm -f "$T/absent"
  fi
  rm -f "$T/system_bus_socket" "$T/started"
  stop_pid "$T/lock.pid"
}

run() {
  local rc
  run_dir="$(mktemp -d)"
  trap 'stop "$run_dir"; rm -rf "$run_dir"' EXIT
  set +e
  (set -e; start "$run_dir")
  rc=$?
  if [ "$rc" -eq 0 ]; then
    (set -a; . "$run_dir/env"; set +a; "$@")
    rc=$?
  fi
  set -e
  return "$rc"
}

case "${1:-}" in
  start) [ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = partitioned ]; } ||
           { echo "usage: $0 start DIR [partitioned]" >&2; exit 2; }
         # A start that fails part way undoes itself.
         set +e; (set -e; start "$2" "${3:-whole}"); rc=$?; set -e
         [ "$rc" -eq 0 ] || stop "$2"
         exit "$rc" ;;
  stop)  [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
         stop "$2" ;;
  run)   shift; [ $# -ge 1 ] || { echo "usage: $0 run CMD..." >&2; exit 2; }
         run "$@" ;;
  *)     echo "usage: $0 start DIR | stop DIR | run CMD..." >&2; exit 2 ;;
esac
