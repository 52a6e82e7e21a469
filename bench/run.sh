#!/usr/bin/env bash
# bench/run.sh: tonvera-cli against the peer tools on the same files, side by side in one run.
#
#   bench/run.sh              10-minute 44.1 kHz stereo pairs: wall time (the goal is on it), CPU time
#                             (user + system, less sensitive to other load) and peak memory, ours/peer
#   BENCH_HOUR=1 bench/run.sh also converts a one-hour file in every mode measured, for peak memory
#   BENCH_REPEAT=N            runs of each command, the fastest counted (default 3)
#
# Files are generated at run time in a temporary folder and removed afterwards.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli tonvera >/dev/null
cli="$top/build/src/tonvera-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# once CMD...: runs it under /usr/bin/time; prints "wall-seconds cpu-seconds peak-KiB". A command that
# fails ends the benchmark with its error output.
once() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  if ! /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); w=0; for(i=1;i<=n;i++) w=w*60+p[i]}
              /User time/ {u=$2} /System time/ {s=$2} /Maximum resident set size/ {m=$2}
              END {print w, u+s, m}' "$work/time.txt"
}

# pair LABEL TARGET -- OURS... -- PEER...: runs ours and the peer alternately BENCH_REPEAT times (so a
# change in the machine's load hits both alike), keeps the fastest wall time of each, prints a row.
pair() {
  local label="$1" target="$2"; shift 3
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  local ow="" oc="" om="" pw="" pc="" pm="" w c m
  for _ in $(seq "$repeat"); do
    read -r w c m < <(once "${ours[@]}")
    if [ -z "$ow" ] || awk "BEGIN{exit !($w < $ow)}"; then ow=$w; oc=$c; om=$m; fi
    read -r w c m < <(once "${peer[@]}")
    if [ -z "$pw" ] || awk "BEGIN{exit !($w < $pw)}"; then pw=$w; pc=$c; pm=$m; fi
  done
  awk -v l="$label" -v ow="$ow" -v pw="$pw" -v oc="$oc" -v pc="$pc" -v om="$om" -v pm="$pm" -v t="$target" \
    'BEGIN { r = ow / pw; printf "%-34s %7.2f %7.2f %6.3f  %-5s %-4s %7.2f %7.2f %6.3f  %6.1f %6.1f\n",
             l, ow, pw, r, t, (r <= t ? "ok" : "SLOW"), oc, pc, oc / pc, om / 1024, pm / 1024 }'
}

echo "Generating a 10-minute 44.1 kHz stereo WAV and its MP3 in $work ..."
sox -n -r 44100 -c 2 -b 16 "$work/ten.wav" synth 600 pinknoise sine 440 vol 0.4
lame --quiet -b 192 "$work/ten.wav" "$work/ten.mp3"
for i in 1 2 3 4; do cp "$work/ten.wav" "$work/four$i.wav"; done

printf "\n%-34s %7s %7s %6s  %-5s %-4s %7s %7s %6s  %6s %6s\n" "pair (ours vs peer)" "wall" "peer" "ratio" \
  "goal" "" "cpu" "peer" "ratio" "MiB" "peer"
c="convert --jobs 1 --out $work/out"
pair "WAV->MP3 320 vs lame -b 320" 1.05 -- "$cli" $c --mode WAVTOMP3 "$work/ten.wav" \
  -- lame --quiet -b 320 "$work/ten.wav" "$work/out/peer.mp3"
pair "WAV->Ogg 128 vs oggenc -b 128" 1.05 -- "$cli" $c --mode WAVTOOGG "$work/ten.wav" \
  -- oggenc -Q -b 128 "$work/ten.wav" -o "$work/out/peer.ogg"
pair "MP3->WAV vs ffmpeg" 1.05 -- "$cli" $c --mode MP3TOWAV "$work/ten.mp3" \
  -- ffmpeg -v error -y -i "$work/ten.mp3" "$work/out/peer.wav"
pair "WAV->WMA vs ffmpeg wmav2 128k" 1.05 -- "$cli" $c --mode WAVTOWMA "$work/ten.wav" \
  -- ffmpeg -v error -y -i "$work/ten.wav" -c:a wmav2 -b:a 128k "$work/out/peer.wma"
pair "WAV->VOX vs sox" 1.05 -- "$cli" $c --mode WAVTOVOX "$work/ten.wav" \
  -- sox "$work/ten.wav" -r 8000 -c 1 -t vox "$work/out/peer.vox"
pair "window: WAV->MP3 320 vs lame -b 320" 1.10 -- env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  "$top/build/src/tonvera" --convert WAVTOMP3 --out "$work/out" "$work/ten.wav" \
  -- lame --quiet -b 320 "$work/ten.wav" "$work/out/peer.mp3"
pair "window: 4 x WAV->MP3 vs 4 x lame" 0.55 -- env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  "$top/build/src/tonvera" --convert WAVTOMP3 --out "$work/out" \
  "$work/four1.wav" "$work/four2.wav" "$work/four3.wav" "$work/four4.wav" \
  -- sh -c "for i in 1 2 3 4; do lame --quiet -b 320 $work/four\$i.wav $work/out/peer\$i.mp3; done"
pair "4 x WAV->MP3 --jobs 2 vs 4 x lame" 0.55 -- "$cli" convert --jobs 2 --out "$work/out" --mode WAVTOMP3 \
  "$work/four1.wav" "$work/four2.wav" "$work/four3.wav" "$work/four4.wav" \
  -- sh -c "for i in 1 2 3 4; do lame --quiet -b 320 $work/four\$i.wav $work/out/peer\$i.mp3; done"

if [ "${BENCH_HOUR:-0}" = 1 ]; then
  echo; echo "Peak memory converting a one-hour 44.1 kHz stereo file (target: under 64 MiB):"
  rm -f "$work"/four*.wav
  sox -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 pinknoise sine 440 vol 0.4
  lame --quiet -b 128 "$work/hour.wav" "$work/hour.mp3"
  for m in WAVTOMP3 WAVTOOGG WAVTOWMA WAVTOVOX MP3TOWAV; do
    src="$work/hour.wav"; [ "$m" = MP3TOWAV ] && src="$work/hour.mp3"
    read -r wall cpu mem < <(once "$cli" convert --jobs 1 --out "$work/out" --mode "$m" "$src")
    awk -v m="$m" -v w="$wall" -v k="$mem" 'BEGIN { printf "  %-9s %7.1f s  %6.1f MiB  %s\n", m, w, k/1024, (k < 65536 ? "ok" : "OVER") }'
  done
fi
