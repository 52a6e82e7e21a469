#!/usr/bin/env bash
# split.sh [BUILD_DIR]: one long file on every core. tonvera-cli convert (no --jobs: one file gets all
# cores, its encoding cut into stretches) against the single-threaded reference encoder on the same
# 10-minute music-like WAV (pink noise under a changing chord of tones, 44.1 kHz stereo 16-bit):
#   WAV to MP3 320 kbit/s vs lame -b 320 (goal 0.45);  WAV to Opus 128 kbit/s vs opusenc (goal 0.6).
# Ours and the peer run alternately, three times each; the best wall time counts.
# BENCH_DIR chooses where the files go (default: a fresh folder under $TMPDIR or /tmp); BENCH_SECONDS
# the length (600).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
cli="$build/src/tonvera-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
work="${BENCH_DIR:-$(mktemp -d)}"
mkdir -p "$work"
trap '[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"' EXIT
seconds="${BENCH_SECONDS:-600}"

sox -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth "$seconds" pinknoise vol 0.25
sox -n -r 44100 -c 2 -b 16 "$work/chord.wav" synth "$seconds" sine 220 sine 277 tremolo 0.5 60 \
    synth "$seconds" sine amod 0.2 50 vol 0.3
sox -m "$work/noise.wav" "$work/chord.wav" "$work/music.wav"
rm -f "$work/noise.wav" "$work/chord.wav"

before_run() { rm -rf "$work/out" && mkdir "$work/out" && sync; }
source "$top/bench/best_pair.sh"

q() { printf '%q' "$1"; }
wav=$(q "$work/music.wav"); peer=$(q "$work/out/peer")
ours() { echo "$(q "$cli") convert --out $(q "$work/out") --mode $1 $wav"; }
read -r mp3_ours mp3_peer < <(best_pair 3 "$(ours WAVTOMP3)" "lame --quiet -b 320 $wav $peer.mp3")
read -r opus_ours opus_peer < <(best_pair 3 "$(ours WAVTOOPUS)" "opusenc --quiet --bitrate 128 $wav $peer.opus")

row() { awk -v l="$1" -v o="$2" -v p="$3" -v g="$4" \
    'BEGIN { r = o / p; printf "%-36s %8.2f %8.2f %7.3f %6s  %s\n", l, o, p, r, g, (r <= g ? "ok" : "SLOW") }'; }
echo "$((seconds / 60))-minute music-like WAV, one file, $(nproc) cores, best of 3 (seconds)"
printf '%-36s %8s %8s %7s %6s\n' "task" "tonvera" "peer" "ratio" "goal"
row "WAV to MP3 320 vs lame -b 320" "$mp3_ours" "$mp3_peer" 0.45
row "WAV to Opus 128 vs opusenc" "$opus_ours" "$opus_peer" 0.6
