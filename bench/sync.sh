#!/usr/bin/env bash
# bench/sync.sh: tonvera-cli sync against the peer tools.
#
#   encode:    8 one-minute WAV files (44.1 kHz stereo) mirrored to Opus at 128 kbit/s with --jobs 2, against
#              GNU parallel -j2 running opusenc --bitrate 128 on the same files (goal: at most 1.0)
#   no-change: a second sync over 10,000 tiny mirrored files (10,000 copied by --copy, nothing to do), against
#              rsync -a --dry-run over the same two trees (goal: at most 2.0)
#   memory:    the peak resident size of a no-change sync over 10,000 files against one over 100
#              (goal: at most 1.5)
#   BENCH_REPEAT=N  rounds, ours and the peer alternately, the fastest of each counted (default 3)
#
# Prints wall seconds and the ratios ours / peer.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli >/dev/null
cli="$top/build/src/tonvera-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-sync-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The wall seconds of a command (its output dropped).
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
min() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Making 8 one-minute WAV files ..."
mkdir -p "$work/wav"
for i in 1 2 3 4 5 6 7 8; do
  sox -n -r 44100 -c 2 -b 16 "$work/wav/track $i.wav" synth 60 pinknoise sine $((200 + i * 50)) vol 0.4
done
ours=(); peer=()
for _ in $(seq "$repeat"); do
  rm -rf "$work/mirror" "$work/opus"; mkdir -p "$work/opus"
  ours+=("$(wall "$cli" sync --format opus --opus-bitrate 128 --jobs 2 "$work/wav" "$work/mirror")")
  peer+=("$(wall parallel -j2 opusenc --quiet --bitrate 128 {} "$work/opus/{/.}.opus" ::: "$work"/wav/*.wav)")
done
encode_ours=$(min "${ours[@]}"); encode_peer=$(min "${peer[@]}")

echo "Making 10,000 tiny files and their mirror ..."
mkdir -p "$work/tiny"
for d in $(seq -w 0 99); do
  mkdir -p "$work/tiny/folder $d"
  (cd "$work/tiny/folder $d" && for f in $(seq -w 0 99); do printf 'x%s' "$f" > "file $f.txt"; done)
done
"$cli" sync --format opus --copy '*.txt' "$work/tiny" "$work/tiny-mirror" >/dev/null 2>&1
ours=(); peer=()
for _ in $(seq "$repeat"); do
  ours+=("$(wall "$cli" sync --format opus --copy '*.txt' "$work/tiny" "$work/tiny-mirror")")
  peer+=("$(wall rsync -a --dry-run "$work/tiny/" "$work/tiny-mirror/")")
done
nochange_ours=$(min "${ours[@]}"); nochange_peer=$(min "${peer[@]}")

# Peak resident size (KiB) of a no-change run.
peak() { /usr/bin/time -f %M "$cli" sync --format opus --copy '*.txt' "$1" "$2" 2>&1 >/dev/null | tail -1; }
mkdir -p "$work/small"
cp -a "$work/tiny/folder 00" "$work/small/"
"$cli" sync --format opus --copy '*.txt' "$work/small" "$work/small-mirror" >/dev/null 2>&1
mem_small=$(peak "$work/small" "$work/small-mirror")
mem_large=$(peak "$work/tiny" "$work/tiny-mirror")

printf '%-34s %10s %10s %8s\n' "" "tonvera" "peer" "ratio"
printf '%-34s %10.2f %10.2f %8s\n' "8 WAV -> Opus, 2 jobs (s)" "$encode_ours" "$encode_peer" "$(ratio "$encode_ours" "$encode_peer")"
printf '%-34s %10.3f %10.3f %8s\n' "no change, 10,000 files (s)" "$nochange_ours" "$nochange_peer" "$(ratio "$nochange_ours" "$nochange_peer")"
printf '%-34s %10s %10s %8s\n' "peak RSS no change, 10,000 / 100" "$mem_large" "$mem_small" "$(ratio "$mem_large" "$mem_small")"
