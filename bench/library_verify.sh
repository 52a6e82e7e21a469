#!/usr/bin/env bash
# bench/library_verify.sh: tonvera-cli verify --recursive over a library of 100 FLAC albums against
# `flac -t` over the same files, side by side in one run.
#
#   Albums: 100 folders of 4 tracks of 15 s each (pink noise under a tone, lengths whole CD frames, no
#   cue sheet or log: the table of contents comes from the lengths), made with sox and the flac tool;
#   the albums share ten encoded tracks through hard links.
#   Ours runs with --no-lookup: at the services' polite rate (one request a second per service) the
#   look-ups of 100 albums alone take 100 s, whatever the machine; the rows measure reading and checking.
#   BENCH_REPEAT=N  rounds, ours and flac alternately, the fastest of each counted (default 3)
#
# Prints wall and CPU seconds and the ratios; the goal (at most 1.2) is on wall time.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli >/dev/null
cli="$top/build/src/tonvera-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-library-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# timed CMD...: prints "wall cpu" of CMD.
timed() {
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  awk '{print $1, $2 + $3}' "$work/time.txt"
}

source "$top/bench/wall_cpu_pair.sh"

echo "Generating 100 albums of 4 FLAC tracks in $work ..."
mkdir -p "$work/pool" "$work/lib"
for i in 0 1 2 3 4 5 6 7 8 9; do
  # 15 s and a few frames more, a whole number of 588-sample CD frames
  sox -r 44100 -c 2 -b 16 -n "$work/pool/$i.wav" synth $(( (1125 + 7 * i) * 588 ))s pinknoise sine $((200 + 50 * i)) vol 0.4
  flac -s -o "$work/pool/$i.flac" "$work/pool/$i.wav"
  rm "$work/pool/$i.wav"
done
for a in $(seq -w 0 99); do
  mkdir -p "$work/lib/Artist ${a:0:1}/Album $a"
  for t in 1 2 3 4; do
    ln "$work/pool/$(( (10#$a + t) % 10 )).flac" "$work/lib/Artist ${a:0:1}/Album $a/0$t Track.flac"
  done
done
mapfile -t files < <(find "$work/lib" -name '*.flac' | sort)

pair_header "verify --recursive (100 albums, 400 tracks)"
pair "verify --recursive vs flac -t" 1.2 -- "$cli" verify --recursive --no-lookup "$work/lib" \
  -- flac -t -s "${files[@]}"
pair "verify --recursive --jobs 1 vs flac -t" 1.2 -- "$cli" verify --recursive --no-lookup --jobs 1 "$work/lib" \
  -- flac -t -s "${files[@]}"
