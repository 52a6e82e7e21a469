#!/usr/bin/env bash
# bench/transform.sh: each effect of the workbench through tonvera-cli transform (sliders 0 and 100)
# side by side with the matching SoX effect on a 3-minute 44.1 kHz stereo WAV; then, with BENCH_HOUR=1,
# the peak memory of every effect on a one-hour file.
#
#   bench/transform.sh               times: the best of BENCH_REPEAT runs of each side (default 3), taken
#                                    in turn so that a change in the machine's load hits both; ratio
#                                    ours / sox on wall time (the goal, 1.0) and on CPU time (user +
#                                    system, steadier when other work shares the machine)
#   BENCH_HOUR=1 bench/transform.sh  also peak resident memory of each effect on one hour (goal 128 MiB)
#
# SoX runs with -D (no dither), as our output is not dithered either. Files live in a temporary folder.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli >/dev/null
cli="$top/build/src/tonvera-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-transform-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"

# measure CMD...: prints "wall-seconds cpu-seconds peak-KiB" of one run; a failing command ends the benchmark.
measure() {
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  rm -f "$work"/out/*
  awk '{print $1, $2 + $3, $4}' "$work/time.txt"
}

# compare LABEL "OUR OPTIONS" "SOX EFFECT": one row of the table.
compare() {
  local label="$1" ours="$2" peer="$3" ow="" oc="" pw="" pc="" t c m
  for _ in $(seq "$repeat"); do
    read -r t c m < <(measure "$cli" transform --start 0 --end 100 --out "$work/out" $ours "$work/three.wav")
    if [ -z "$ow" ] || awk "BEGIN{exit !($t < $ow)}"; then ow=$t; fi
    if [ -z "$oc" ] || awk "BEGIN{exit !($c < $oc)}"; then oc=$c; fi
    read -r t c m < <(measure sox -D "$work/three.wav" "$work/out/peer.wav" $peer)
    if [ -z "$pw" ] || awk "BEGIN{exit !($t < $pw)}"; then pw=$t; fi
    if [ -z "$pc" ] || awk "BEGIN{exit !($c < $pc)}"; then pc=$c; fi
  done
  awk -v l="$label" -v p="$peer" -v ow="$ow" -v pw="$pw" -v oc="$oc" -v pc="$pc" 'BEGIN {
    r = pw > 0 ? ow / pw : 0; rc = pc > 0 ? oc / pc : 0
    printf "%-14s %-38s %5.2f %5.2f %5.2f %-4s  %5.2f %5.2f %5.2f\n", l, p, ow, pw, r, (r <= 1.0 ? "ok" : "SLOW"), oc, pc, rc }'
}

echo "Generating a 3-minute 44.1 kHz stereo WAV in $work ..."
sox -n -r 44100 -c 2 -b 16 "$work/three.wav" synth 180 pinknoise sine 440 vol 0.4
printf "\n%-14s %-38s %5s %5s %5s %-4s  %5s %5s %5s\n" "effect" "sox effect" "wall" "sox" "ratio" "" "cpu" "sox" "ratio"
compare Invert "--effect invert" "vol -1"
compare Reverse "--effect reverse" "reverse"
compare Silence "--effect silence" "vol 0"
compare Amplify "--effect amplify --gain -5" "vol -5dB"
compare Normalize "--effect normalize --level 100" "norm"
compare Fade "--effect fade --left 0 --right 100" "fade t 180"
compare Vibrato "--effect vibrato --freq 4 --depth 50" "tremolo 4 50"
compare Compressor "--effect compressor --threshold -30 --rate 50 --rmstime 150" "compand 0.01,0.15 -30,-30,0,-15"
compare Expander "--effect expander --threshold -30 --rate 50 --rmstime 150" "compand 0.01,0.15 -90,-120,-30,-30,0,0"
compare Delay "--effect delay --delay 120 --depth 30 --decay 10" "echo 1 1 120 0.3"
compare Phaser "--effect phaser" "phaser 0.8 0.74 3 0.4 0.5 -s"
compare Flanger "--effect flanger" "flanger"
compare Reverb "--effect reverb" "reverb"
compare LowPass "--effect lowpass --freq 8000 --steep 10" "lowpass 8000"
compare HighPass "--effect highpass --freq 8000 --steep 10" "highpass 8000"
compare BandPass "--effect bandpass --freq 8000 --steep 50" "bandpass 8000 5q"
compare Notch "--effect notch --freq 8000 --steep 50" "bandreject 8000 5q"
compare LowShelf "--effect lowshelf --freq 8000 --gain -40" "bass -40 8000"
compare HighShelf "--effect highshelf --freq 8000 --gain -40" "treble -40 8000"
compare Equalizer "--effect equalizer --eq 0,0,0,0,0,6,0,0,0,0,0,0" "equalizer 1000 1.41q 6"
compare Resample "--effect resample --rate 120" "speed 1.2"
compare DeleteSilence "--effect deletesilence --level -16 --time 300" "silence -l 1 0.3 -16d -1 0.3 -16d"
compare MixStereo "--effect mixstereochannels" "remix 1v0.5,2v0.5 1v0.5,2v0.5"
compare FFTFilter "--effect fftfilter --curve 0:0,8000:0,9000:-20" "sinc -8000"

if [ "${BENCH_HOUR:-0}" = 1 ]; then
  echo; echo "Peak memory of each effect on a one-hour 44.1 kHz stereo WAV (goal: under 128 MiB):"
  rm -f "$work/three.wav"
  sox -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 pinknoise sine 440 vol 0.4
  for effect in $("$cli" transform --list | awk '/^[A-Z]/ && NR > 1 {print $1}'); do
    read -r t c m < <(measure "$cli" transform --effect "$effect" --start 0 --end 100 --out "$work/out" "$work/hour.wav")
    awk -v e="$effect" -v t="$t" -v k="$m" 'BEGIN { printf "  %-18s %7.1f s %7.1f MiB  %s\n", e, t, k / 1024, (k < 131072 ? "ok" : "OVER") }'
  done
fi
