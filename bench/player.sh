#!/usr/bin/env bash
# bench/player.sh: playback through the PulseAudio null sink, ours and ffplay side by side in one run.
#
#   CPU share of one core while playing a 60-second file (user + system CPU time / wall time):
#     audio alone    tonvera-cli play              vs  ffplay -nodisp -autoexit   (goal: ratio <= 1)
#     with pictures  the media player window drawing each visualisation mode offscreen at its picture
#                    rate (20 a second)            goal: under 10 % of one core
#   Start latency: from Play to the first frames handed to the sound server, 5 runs, the median
#                  (goal: under 150 ms).
#   Event-loop lateness of the window while it plays with each visualisation: how late a 10 ms timer
#                  fires (bench_player_lateness), max and 99th percentile, beside the idle window
#                  (goal: never over 50 ms).
#   BENCH_SECONDS=N plays an N-second file instead of 60.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${BENCH_SECONDS:-60}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli test_player bench_player_lateness >/dev/null
"$top/scripts/sound-server.sh"
cli="$top/build/src/tonvera-cli"
driver="$top/build/tests/test_player"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=pulseaudio
PULSE_SERVER="$(pactl info 2>/dev/null | sed -n 's/^Server String: //p')"; export PULSE_SERVER

# share CMD...: runs it under /usr/bin/time; prints "wall-seconds cpu-seconds cpu-percent-of-one-core".
share() {
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  awk '{ c = $2 + $3; printf "%.2f %.2f %.2f\n", $1, c, 100 * c / $1 }' "$work/time.txt"
}

echo "Generating a ${seconds}-second 44.1 kHz stereo WAV in $work ..."
sox -n -r 44100 -c 2 -b 16 "$work/play.wav" synth "$seconds" pinknoise sine 440 vol 0.4
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 0.5 sine 440 vol 0.4

printf "\n%-34s %7s %7s %8s  %s\n" "playing ${seconds} s" "wall" "cpu" "% core" "goal"
read -r ow oc os < <(share "$cli" play "$work/play.wav")
read -r pw pc ps < <(share ffplay -nodisp -autoexit -loglevel quiet "$work/play.wav")
printf "%-34s %7.2f %7.2f %8.2f\n" "tonvera-cli play (audio alone)" "$ow" "$oc" "$os"
printf "%-34s %7.2f %7.2f %8.2f\n" "ffplay -nodisp -autoexit" "$pw" "$pc" "$ps"
awk -v o="$os" -v p="$ps" 'BEGIN { r = o / p; printf "%-34s %25.3f  <= 1    %s\n", "ratio ours / ffplay", r, (r <= 1 ? "ok" : "OVER") }'
mode=0
for name in Analog Linear Normal Fire Glass Kryptonite; do
  read -r w c s < <(TONVERA_BENCH_FILE="$work/play.wav" TONVERA_BENCH_MODE=$mode share "$driver" \
                    --gtest_also_run_disabled_tests --gtest_filter='PlayerBench.DISABLED_PlayWithPicture')
  awk -v l="window, $name" -v w="$w" -v c="$c" -v s="$s" \
    'BEGIN { printf "%-34s %7.2f %7.2f %8.2f  < 10   %s\n", l, w, c, s, (s < 10 ? "ok" : "OVER") }'
  mode=$((mode + 1))
done

latencies=()
for _ in 1 2 3 4 5; do
  latencies+=("$(TONVERA_PLAY_STATS=1 "$cli" play "$work/short.wav" | sed -n 's/^start latency: \([0-9]*\) ms/\1/p')")
done
median="$(printf "%s\n" "${latencies[@]}" | sort -n | sed -n 3p)"
printf "\n%-34s %7s ms (runs: %s)  < 150  %s\n" "start latency, median of 5" "$median" "${latencies[*]}" \
  "$([ "$median" -lt 150 ] && echo ok || echo SLOW)"

lateness="$top/build/bench/bench_player_lateness"
late_seconds=$(( seconds < 20 ? seconds : 20 ))
printf "\n%-34s %7s %7s  %s\n" "event-loop lateness, ${late_seconds} s" "max ms" "p99 ms" "goal"
for mode in idle 0 1 2 3 4 5; do
  case $mode in idle) name="idle window";; *) name="playing, $(echo Analog Linear Normal Fire Glass Kryptonite | cut -d' ' -f$((mode + 1)))";; esac
  read -r _ _ _ max _ p99 _ < <("$lateness" "$work/play.wav" "$late_seconds" "$mode" 2>/dev/null)
  awk -v l="$name" -v m="$max" -v p="$p99" \
    'BEGIN { printf "%-34s %7.2f %7.2f  < 50   %s\n", l, m, p, (m < 50 ? "ok" : "OVER") }'
done
