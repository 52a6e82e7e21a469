#!/usr/bin/env bash
# split.sh [BUILD_DIR]: one long file on every core. tonvera-cli convert (no --jobs: one file gets all
# cores, its encoding cut into stretches) against the single-threaded reference encoder on the same
# 10-minute music-like WAV (pink noise under a changing chord of tones, 44.1 kHz stereo 16-bit):
#   WAV to MP3 320 kbit/s vs lame -b 320 (goal 0.45);  WAV to Opus 128 kbit/s vs opusenc (goal 0.6).
# Ours and the peer run alternately, three times each; the best wall time counts, with its CPU time.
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

# best ROUNDS "ours" "peer": runs them alternately, prints the best wall time of each and the CPU time
# (user + system) of that run: "wall cpu wall cpu". The CPU times tell the split's overhead when other
# work on the machine makes the wall times unsteady.
best() {
  local rounds=$1 ow="" oc="" pw="" pc="" w c
  for _ in $(seq "$rounds"); do
    for side in 1 2; do
      local cmd; [ $side = 1 ] && cmd=$2 || cmd=$3
      rm -rf "$work/out" && mkdir "$work/out" && sync
      if ! /usr/bin/time -f "%e %U %S" -o "$work/time" bash -c "$cmd" >/dev/null 2>"$work/err"; then
        echo "failed: $cmd" >&2; cat "$work/err" >&2; exit 1
      fi
      read -r w c < <(awk '{print $1, $2 + $3}' "$work/time")
      if [ $side = 1 ]; then
        if [ -z "$ow" ] || awk "BEGIN{exit !($w < $ow)}"; then ow=$w; oc=$c; fi
      elif [ -z "$pw" ] || awk "BEGIN{exit !($w < $pw)}"; then pw=$w; pc=$c; fi
    done
  done
  echo "$ow $oc $pw $pc"
}

q() { printf '%q' "$1"; }
wav=$(q "$work/music.wav"); peer=$(q "$work/out/peer")
ours() { echo "$(q "$cli") convert --out $(q "$work/out") --mode $1 $wav"; }
read -r mp3 < <(best 3 "$(ours WAVTOMP3)" "lame --quiet -b 320 $wav $peer.mp3")
read -r opus < <(best 3 "$(ours WAVTOOPUS)" "opusenc --quiet --bitrate 128 $wav $peer.opus")

row() { set -- "$1" $2 "$3"; awk -v l="$1" -v o="$2" -v oc="$3" -v p="$4" -v pc="$5" -v g="$6" \
    'BEGIN { r = o / p; printf "%-32s %7.2f %7.2f %6.3f %5s %-4s %7.2f %7.2f %6.3f\n", l, o, p, r, g, (r <= g ? "ok" : "SLOW"), oc, pc, oc / pc }'; }
echo "$((seconds / 60))-minute music-like WAV, one file, $(nproc) cores, best of 3 (seconds; load average $(cut -d' ' -f1 /proc/loadavg))"
printf '%-32s %7s %7s %6s %5s %-4s %7s %7s %6s\n' "task" "wall" "peer" "ratio" "goal" "" "cpu" "peer" "ratio"
row "WAV to MP3 320 vs lame -b 320" "$mp3" 0.45
row "WAV to Opus 128 vs opusenc" "$opus" 0.6
