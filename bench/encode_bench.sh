#!/usr/bin/env bash
# The encoder in two measures, each in the same run as the tool it is held against:
#  - speed: `zaliv-cli encode` of a 10-minute 44.1 kHz stereo WAV to ADPCM (the path search included)
#    against `sox IN.wav -r 22050 -c 1 OUT.wav` on the same file, taking turns, with the peak memory
#    of each; the best and the median of the rounds (on a busy machine sox, on one processor, is
#    held up more often than the encoder on all of them, so both are shown);
#  - quality: the signal-to-noise ratio in dB of each test signal decoded again, for our greedy and
#    our searched encoder and for ffmpeg's adpcm_ima_wav without and with -trellis 8, all on the same
#    22050-sample, one-channel input (synthesised calls and a phrase spoken by espeak-ng).
#
#   bash bench/encode_bench.sh [ROUNDS]        (after bash scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
cli=build/cli/zaliv-cli
snr=build/bench/adpcm_snr
[ -x "$cli" ] && [ -x "$snr" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
for tool in sox ffmpeg espeak-ng; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# Ten minutes of stereo: pink noise under a sweeping tone, different in each channel.
sox -n -r 44100 -c 2 -b 16 "$dir/long.wav" synth 600 pinknoise synth 600 sine mix 300-3000 vol 0.3
cat "$dir/long.wav" > /dev/null

# Seconds and peak kilobytes of one command.
measure() {
  /usr/bin/time -f '%e %M' -o "$dir/time" "$@" > /dev/null 2>&1
  cat "$dir/time"
}

echo "Speed: 10 minutes of 44.1 kHz stereo WAV ($(du -m "$dir/long.wav" | cut -f1) MB), $rounds rounds"
sox_times=(); our_times=()
for round in $(seq "$rounds"); do
  read -r s_time s_mem < <(measure sox "$dir/long.wav" -r 22050 -c 1 "$dir/sox.wav")
  rm -f "$dir/long.tlm"
  read -r o_time o_mem < <(measure "$cli" encode "$dir/long.wav" --output "$dir/long.tlm")
  echo "  round $round: sox ${s_time} s (${s_mem} KB), zaliv-cli encode ${o_time} s (${o_mem} KB)"
  sox_times+=("$s_time"); our_times+=("$o_time")
done
# Best and median of a list of times.
best_of() { printf '%s\n' "$@" | sort -n | head -1; }
median_of() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
best_sox=$(best_of "${sox_times[@]}"); best_ours=$(best_of "${our_times[@]}")
median_sox=$(median_of "${sox_times[@]}"); median_ours=$(median_of "${our_times[@]}")
echo "  best: sox ${best_sox} s, zaliv-cli encode ${best_ours} s (ours / sox = $(ratio "$best_ours" "$best_sox"))"
echo "  median: sox ${median_sox} s, zaliv-cli encode ${median_ours} s (ours / sox = $(ratio "$median_ours" "$median_sox"))"

# Memory does not grow with the recording: one minute against the ten.
sox "$dir/long.wav" "$dir/minute.wav" trim 0 60
read -r _ m_mem < <(measure "$cli" encode "$dir/minute.wav" --output "$dir/minute.tlm")
echo "  peak memory of zaliv-cli encode: 1 minute ${m_mem} KB, 10 minutes ${o_mem} KB"

echo
echo "Signal-to-noise ratio, dB (higher is better)"
"$snr" make "$dir"
espeak-ng -v ru -w "$dir/speech-raw.wav" "Утка крякает в камышах, а гусь гогочет на лугу"
sox "$dir/speech-raw.wav" -r 22050 -c 1 -b 16 "$dir/speech.wav"
echo "| signal   | greedy | search | ffmpeg | ff -trellis 8 |"
echo "|----------|--------|--------|--------|---------------|"
for name in chirp trill bursts whistle speech; do
  for trellis in 0 8; do
    ffmpeg -loglevel error -y -i "$dir/$name.wav" -c:a adpcm_ima_wav -trellis "$trellis" "$dir/$name-ff$trellis.wav"
    ffmpeg -loglevel error -y -i "$dir/$name-ff$trellis.wav" -c:a pcm_s16le "$dir/$name-ffd$trellis.wav"
  done
  "$snr" "$name" "$dir/$name.wav" "$dir/$name-ffd0.wav" "$dir/$name-ffd8.wav"
done
