#!/usr/bin/env bash
# cd_rip.sh [BUILD_DIR]: rips a 10-minute CUE/BIN image with tonvera-cli, side by side with its peers:
#   to WAV in burst mode, against copying the same bytes with dd;
#   to MP3 at 160 kbit/s in burst mode, against lame -b 160 on the extracted WAV;
#   to WAV in secure mode (paranoia, test and copy), against libcdio's cd-paranoia reading the same image
#   (Xiph's cdparanoia opens only drives: "Unable to open cdrom drive" for an image file), as shipped and
#   with the heap settings our reader gives paranoia's buffers;
#   and what the checksums (CRC, AccurateRip v1/v2, CTDB) cost, against the whole burst rip to WAV.
# Each side runs several times (three for MP3, ten for the short WAV and start-up runs); the best time counts. Prints the times and the ratios (ours / peer).
# BENCH_DIR chooses where the image and outputs go (default: a fresh folder under $TMPDIR or /tmp).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
cli="$build/src/tonvera-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
work="${BENCH_DIR:-$(mktemp -d)}"
mkdir -p "$work"
trap '[ -z "${BENCH_DIR:-}" ] && rm -rf "$work"' EXIT

# 600 s x 75 frames of 2352 bytes: a sweep, so the encoder has real work.
sox -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw "$work/disc.bin" synth 600 sine 100-8000 vol 0.5
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/disc.cue"

# best_pair (bench/best_pair.sh) starts every run after a sync, so that none pays for writing back what the run before it left in the page cache (our rip flushes
# its file after the WAV header, and on ext4 that flush waits for the other side's pending data).
source "$top/bench/best_pair.sh"

q() { printf '%q' "$1"; }
read -r wav_ours wav_peer < <(best_pair 10 "$(q "$cli") rip --no-lookup --image $(q "$work/disc.cue") --format wav --mode burst --out $(q "$work/ours")" \
                                        "dd if=$(q "$work/disc.bin") of=$(q "$work/copy.bin") bs=61152")
read -r mp3_ours mp3_peer < <(best_pair 3 "$(q "$cli") rip --no-lookup --image $(q "$work/disc.cue") --format mp3 --bitrate 160 --mode burst --out $(q "$work/ours")" \
                                        "lame --quiet -b 160 $(q "$work/ours/Track 1.wav") $(q "$work/peer.mp3")")
read -r secure_ours secure_peer < <(best_pair 3 "$(q "$cli") rip --no-lookup --image $(q "$work/disc.cue") --format wav --mode secure --out $(q "$work/secure")" \
                                        "cd-paranoia -q -d $(q "$work/disc.cue") -w 1 $(q "$work/paranoia.wav")")
# The same peer with the heap settings our reader gives cdparanoia's buffers (components/cdrom/Drive.cpp): what
# its read loop costs once their pages are no longer faulted in anew for every frame.
tunables="glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=8388608"
read -r secure_ours2 secure_tuned < <(best_pair 3 "$(q "$cli") rip --no-lookup --image $(q "$work/disc.cue") --format wav --mode secure --out $(q "$work/secure")" \
                                        "GLIBC_TUNABLES=$tunables cd-paranoia -q -d $(q "$work/disc.cue") -w 1 $(q "$work/paranoia.wav")")
read -r start_ours _ < <(best_pair 10 "$(q "$cli") --version" "true")
cmake --build "$build" --target bench_checksum_cost >/dev/null
read -r checksums _ < <("$build/bench/bench_checksum_cost" "$work/disc.bin")

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
echo "10-minute image, best times (seconds)"
printf '%-28s %8s %8s %7s\n' "task" "tonvera" "peer" "ratio"
printf '%-28s %8s %8s %7s\n' "rip to WAV vs dd" "$wav_ours" "$wav_peer" "$(ratio "$wav_ours" "$wav_peer")"
printf '%-28s %8s %8s %7s\n' "rip to MP3 vs lame -b 160" "$mp3_ours" "$mp3_peer" "$(ratio "$mp3_ours" "$mp3_peer")"
printf '%-28s %8s %8s %7s\n' "secure rip vs cd-paranoia" "$secure_ours" "$secure_peer" "$(ratio "$secure_ours" "$secure_peer")"
printf '%-28s %8s %8s %7s\n' "secure vs cd-paranoia, heap" "$secure_ours2" "$secure_tuned" "$(ratio "$secure_ours2" "$secure_tuned")"
printf '%-28s %8s %8s %7s\n' "checksums vs burst WAV rip" "$checksums" "$wav_ours" "$(ratio "$checksums" "$wav_ours")"
printf '%-28s %8s\n' "tonvera-cli start-up alone" "$start_ours"
