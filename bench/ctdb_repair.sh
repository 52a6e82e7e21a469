#!/usr/bin/env bash
# ctdb_repair.sh [BUILD_DIR]: mends 40 damaged sectors of a 74-minute rip from the CUETools database's
# parity. A 74-minute CUE/BIN image of 20 tracks (a sweep) is ripped to WAV; bench_ctdb_entry writes what
# the database would answer for it (one entry, parity of 16 symbols), served over HTTP on 127.0.0.1 by
# Python's http.server (no Range support: the whole parity file comes, as from such a server); 40
# consecutive sectors of track 10 are overwritten; then `tonvera-cli verify --repair` is timed (best of
# three, the damaged file put back between runs) beside `verify` of the undamaged rip, with the peak
# resident memory of each (/usr/bin/time -v). Goal: the repair within 2 s.
# BENCH_DIR chooses where the image and outputs go (default: a fresh folder under $TMPDIR or /tmp).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
cli="$build/src/tonvera-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
cmake --build "$build" --target bench_ctdb_entry >/dev/null
work="${BENCH_DIR:-$(mktemp -d)}"
mkdir -p "$work"
server=""
trap '[ -n "$server" ] && kill "$server"; [ -z "${BENCH_DIR:-}" ] && rm -rf "$work"' EXIT

# 74 minutes = 333000 frames: 20 tracks of 16650 frames.
sox -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw "$work/disc.bin" synth 4440 sine 100-8000 vol 0.5
{
    echo 'FILE "disc.bin" BINARY'
    for t in $(seq 1 20); do
        f=$(( (t - 1) * 16650 ))
        printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$t" $(( f / 4500 )) $(( f / 75 % 60 )) $(( f % 75 ))
    done
} > "$work/disc.cue"
toc=$(seq -s: 0 16650 333000)
"$build/bench/bench_ctdb_entry" "$work/disc.bin" "$toc" "$work/srv"
port=$(( 20000 + RANDOM % 20000 ))
(cd "$work/srv" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/lookup2.php" >/dev/null && break; sleep 0.1; done
address="http://127.0.0.1:$port"

"$cli" rip --no-lookup --image "$work/disc.cue" --format wav --mode burst --out "$work/rip" \
    --ctdb-address "$address" --accuraterip-address http://127.0.0.1:9 >/dev/null
track="$work/rip/Track 10.wav"
cp "$track" "$work/damaged.wav"
# 40 sectors of 2352 bytes from the track's 1000th sector, after its 44-byte header.
dd if=/dev/urandom of="$work/damaged.wav" bs=2352 count=40 conv=notrunc oflag=seek_bytes \
   seek=$(( 44 + 1000 * 2352 )) status=none

measure() {   # prints "wall-seconds peak-MiB" of the command
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || true
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); w = p[n] + (n > 1 ? 60 * p[n-1] : 0)}
                /Maximum resident set size/ {m = $2 / 1024} END {printf "%.2f %.1f\n", w, m}' "$work/time"
}
best() {   # best of three "wall MiB" lines
    sort -n | head -1
}
read -r verify_s verify_mib < <(for _ in 1 2 3; do sync; measure "$cli" verify --ctdb-address "$address" \
    --accuraterip-address http://127.0.0.1:9 "$work/rip"; done | best)
read -r repair_s repair_mib < <(for _ in 1 2 3; do
    cp "$work/damaged.wav" "$track"; rm -f "$work/rip/Track 10.damaged.wav"; sync
    measure "$cli" verify --repair --ctdb-address "$address" --accuraterip-address http://127.0.0.1:9 "$work/rip"
    cmp -s "$track" "$work/rip/Track 10.damaged.wav" && echo "not repaired" >&2
done | best)
"$cli" verify --ctdb-address "$address" --accuraterip-address http://127.0.0.1:9 "$work/rip" | grep -q "20 of 20 track(s) accurate" \
    || { echo "the repaired rip is not accurate" >&2; exit 1; }

echo "74-minute rip of 20 WAV tracks, 40 damaged sectors in one; best of three (seconds, MiB)"
printf '%-36s %8s %8s\n' "task" "wall" "peak"
printf '%-36s %8s %8s\n' "verify (undamaged, CTDB asked)" "$verify_s" "$verify_mib"
printf '%-36s %8s %8s   goal 2.00 s\n' "verify --repair (40 sectors)" "$repair_s" "$repair_mib"
