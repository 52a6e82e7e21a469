#!/usr/bin/env bash
# bench/window_start.sh: start to a mapped main window under Xvfb with a window manager (openbox), against
# a hello-world Qt Widgets window built with the same Qt: medians of 9 alternating runs and their ratio.
# Goal: at most 1.3. Needs xvfb, openbox and x11-utils (xev).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera bench_hello_window >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-bench.XXXXXX")"
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 & xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 & wm=$!
sleep 1
# One disc image, so that the window starts on a drive (no "no drive" dialog); a HOME of its own.
sox -n -r 44100 -c 2 -b 16 -t raw -e signed -L "$work/disc.bin" synth 10 sine 440
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/disc.cue"
export DISPLAY="$display" HOME="$work" TONVERA_DISC_IMAGES="$work/disc.cue"
export TONVERA_MUSICBRAINZ_ADDRESS=http://127.0.0.1:9 TONVERA_GNUDB_ADDRESS=http://127.0.0.1:9
ours=(); hello=()
for _ in 1 2 3 4 5 6 7 8 9; do
  ours+=("$(python3 "$top/bench/window_start.py" 1 "$top/build/src/tonvera")")
  hello+=("$(python3 "$top/bench/window_start.py" 1 "$top/build/bench/bench_hello_window")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 5p; }
m1="$(median "${ours[@]}")"; m2="$(median "${hello[@]}")"
echo "start to a mapped window, median of 9: tonvera ${m1} s, hello-world Qt window ${m2} s, ratio $(python3 -c "print(f'{$m1/$m2:.2f}')")"
