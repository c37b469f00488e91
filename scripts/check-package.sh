#!/usr/bin/env bash
# Installs the package from dist/ (scripts/package.sh) on this machine, uses what it installed, and
# removes it again: the command line on the sample voices, the window on an X server of its own,
# the desktop entry, the metadata, the file kinds, the manual pages and the completion. Needs root
# (exit 77 otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-package: needs root to install the package" >&2; exit 77; }
debs=(dist/zaliv_*.deb)
[ -f "${debs[0]}" ] || { echo "check-package: no package in dist/ (scripts/package.sh)" >&2; exit 1; }
deb="${debs[0]}"

work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zaliv >/dev/null 2>&1 || true
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install failed"; }
[ "$(command -v zaliv-cli)" = /usr/bin/zaliv-cli ] || fail "zaliv-cli is not /usr/bin/zaliv-cli"
[ "$(command -v zaliv)" = /usr/bin/zaliv ] || fail "zaliv is not /usr/bin/zaliv"
version="$(dpkg-query -W -f='${Version}' zaliv)"

# The command line, on the installed samples.
[ "$(zaliv-cli --version)" = "zaliv-cli $version" ] || fail "zaliv-cli --version: $(zaliv-cli --version)"
samples=/usr/share/zaliv/samples
zaliv-cli voices "$samples"/*.tlm >"$work/voices.txt" || fail "zaliv-cli voices failed"
for name in 'Утка.tlm' 'Гусь.tlm' 'Вальдшнеп.tlm' '#Кряква.tlm' 'Перепел [2].tlm'; do
  grep -qF "$name" "$work/voices.txt" || { cat "$work/voices.txt"; fail "zaliv-cli voices does not show $name"; }
done
(cd "$samples" && zaliv-cli build --model 6 --list bank.txt --output "$work/bank.bix") >/dev/null 2>&1 ||
  fail "zaliv-cli build from the sample list failed"
[ "$(head -c 4 "$work/bank.bix")" = TOLM ] || fail "the built image does not begin with TOLM"

# The desktop files.
desktop-file-validate /usr/share/applications/ru.zaliv.Zaliv.desktop || fail "desktop entry not valid"
appstreamcli validate --no-net /usr/share/metainfo/ru.zaliv.Zaliv.metainfo.xml || fail "metadata not valid"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/zaliv.png" ] || fail "no ${size}x${size} icon"
done
# The package's trigger has rebuilt the MIME database: both kinds are known by extension.
grep -qx '50:application/x-tolm-voice:\*\.tlm' /usr/share/mime/globs2 || fail "*.tlm is not known as a voice"
grep -qx '50:application/x-tolm-image:\*\.bix' /usr/share/mime/globs2 || fail "*.bix is not known as an image"
grep -q 'x-tolm-voice' /usr/share/applications/mimeinfo.cache || fail "the menu entry is not offered for voices"
for page in zaliv zaliv-cli; do
  man -w "$page" >/dev/null || fail "no manual page $page(1)"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 "$page" 2>"$work/man.err" >/dev/null
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "$page(1) has formatting warnings"; }
done
completion="$(bash -c 'shopt -s extglob; source /usr/share/bash-completion/completions/zaliv-cli
  COMP_WORDS=(zaliv-cli wr); COMP_CWORD=1; _zaliv_cli; echo "${COMPREPLY[*]}"')"
[ "$completion" = write ] || fail "completion of 'zaliv-cli wr' gives '$completion'"

# The window, on an X server of its own, given a sample voice and a file that is not there: it must
# come up with its caption, and take its command line (the missing file's message box shows).
read -r display < <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.err" & echo "$!" >"$work/xvfb.pid")
xvfb="$(cat "$work/xvfb.pid")"
export DISPLAY=":$display"
zaliv "$samples/Утка.tlm" "$work/Нет такого.tlm" >"$work/zaliv.out" 2>&1 &
window=$!
caption="Заливка звукоимитатора. Версия $version"
shown() { xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" >/dev/null &&
  xwininfo -root -tree 2>/dev/null | grep -F '"Ошибка"' >/dev/null; }
for _ in $(seq 1 100); do
  shown && break
  kill -0 "$window" 2>/dev/null || { cat "$work/zaliv.out"; fail "zaliv ended at start"; }
  sleep 0.1
done
shown || { cat "$work/zaliv.out"; xwininfo -root -tree; fail "no window \"$caption\" with the message about the missing file"; }
kill -0 "$window" || fail "zaliv ended"
kill "$window"
wait "$window" 2>/dev/null || true

apt-get purge -y -qq zaliv >/dev/null
[ ! -e /usr/bin/zaliv ] && [ ! -e /usr/share/zaliv ] || fail "files left after removing the package"
echo "package: installed, used and removed ($deb)"
