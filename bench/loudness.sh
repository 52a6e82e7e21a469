#!/usr/bin/env bash
# bench/loudness.sh: loudness measurement, side by side in one run.
#
#   convert: tonvera-cli convert with --replaygain track against the same conversion without it, on a
#            10-minute 44.1 kHz stereo file (the loudness is measured on the samples the conversion
#            already has; goal: at most 1.10)
#   scan:    tonvera-cli loudness on 100 MP3 files (30 s each) against loudgain on the same files
#            (goal: at most 0.8)
#   BENCH_REPEAT=N  rounds, ours and the other alternately, the fastest of each counted (default 3)
#
# Prints wall and CPU seconds and the ratios; the goals are on wall time.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli >/dev/null
cli="$top/build/src/tonvera-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-loudness-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# timed CMD...: runs CMD into an empty output folder; prints "wall cpu".
timed() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  awk '{print $1, $2 + $3}' "$work/time.txt"
}

source "$top/bench/wall_cpu_pair.sh"

echo "Generating a 10-minute WAV and its MP3, and 100 MP3 files of 30 s, in $work ..."
sox -n -r 44100 -c 2 -b 16 "$work/ten.wav" synth 600 pinknoise sine 440 tremolo 0.2 60 vol 0.4
lame --quiet -b 192 "$work/ten.wav" "$work/ten.mp3"
mkdir -p "$work/scan"
for i in 0 1 2 3 4 5 6 7 8 9; do
  sox -n -r 44100 -c 2 -b 16 "$work/s$i.wav" synth 30 pinknoise sine $((200 + i * 50)) tremolo 0.$((i + 1)) 50 vol 0.$((i + 1))
  lame --quiet -V 2 "$work/s$i.wav" "$work/s$i.mp3"
  for k in 0 1 2 3 4 5 6 7 8 9; do cp "$work/s$i.mp3" "$work/scan/song $i$k.mp3"; done
done

pair_header "pair (ours vs other)"
c="convert --jobs 1 --out $work/out"
pair "WAV->MP3 with --replaygain vs without" 1.10 -- "$cli" $c --replaygain track --mode WAVTOMP3 "$work/ten.wav" \
  -- "$cli" $c --mode WAVTOMP3 "$work/ten.wav"
pair "WAV->Ogg with --replaygain vs without" 1.10 -- "$cli" $c --replaygain track --mode WAVTOOGG "$work/ten.wav" \
  -- "$cli" $c --mode WAVTOOGG "$work/ten.wav"
pair "MP3->WAV with --replaygain vs without" 1.10 -- "$cli" $c --replaygain track --mode MP3TOWAV "$work/ten.mp3" \
  -- "$cli" $c --mode MP3TOWAV "$work/ten.mp3"
pair "loudness, 100 MP3 files, vs loudgain" 0.8 -- "$cli" loudness "$work"/scan/*.mp3 \
  -- loudgain -q "$work"/scan/*.mp3
