#!/usr/bin/env bash
# bench/tags.sh: file information and tag writing on 1000 MP3 files, tonvera-cli side by side with mutagen.
#
#   info:  tonvera-cli info --json on 1000 VBR MP3 files, each with an ID3v2 tag and a cover (40 KiB), against
#          a Python script that reads the same lengths and tags with mutagen and prints them as JSON
#   write: tonvera-cli tag --title ... writing five fields into the 1000 files, against mid3v2 (mutagen's
#          tool) writing the same fields; both start from the same untouched copies every round
#   list:  the main window adding 10,000 of these files (1000 files under ten names each) to its file list,
#          as "tonvera FILE..." does; the goal is an absolute one (under 2 s), and the window must show its
#          progress dialog when the adding takes longer than half a second
#   BENCH_REPEAT=N  rounds, ours and the peer alternately, the fastest of each counted (default 3)
#   BENCH_COVER_KIB=N  the size of each file's cover in KiB (default 40; the goal holds for any size)
#
# Prints wall and CPU seconds and the ratios ours / peer; the goal (at most 1.0) is on wall time.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${BENCH_REPEAT:-3}"
cover_kib="${BENCH_COVER_KIB:-40}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target tonvera-cli bench_file_list_add >/dev/null
cli="$top/build/src/tonvera-cli"
py=/usr/bin/python3
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvera-tags-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "Making 1000 tagged VBR MP3 files with covers in $work ..."
mkdir -p "$work/pristine"
for i in 0 1 2 3 4 5 6 7 8 9; do
  sox -n -r 44100 -c 2 -b 16 "$work/t$i.wav" synth $((20 + i * 3)) pinknoise sine $((300 + i * 40)) vol 0.4
  lame --quiet -V 2 "$work/t$i.wav" "$work/t$i.mp3"
done
sox -n -r 44100 -c 1 -b 16 "$work/noise.wav" synth 1 whitenoise
$py - "$work" "$cover_kib" <<'PY'
import os, shutil, sys
from mutagen.id3 import ID3, APIC, TALB, TCON, TIT2, TPE1, TRCK
work = sys.argv[1]
cover = os.urandom(int(sys.argv[2]) * 1024)  # stands for a JPEG of that size; readers pass the bytes through
for n in range(1000):
    path = os.path.join(work, "pristine", "song %04d.mp3" % n)
    shutil.copyfile(os.path.join(work, "t%d.mp3" % (n % 10)), path)
    tags = ID3()
    tags.add(TIT2(encoding=1, text="Title %d" % n))
    tags.add(TPE1(encoding=1, text="Artist %d" % (n % 37)))
    tags.add(TALB(encoding=1, text="Album %d" % (n % 91)))
    tags.add(TCON(encoding=1, text="Rock"))
    tags.add(TRCK(encoding=1, text="%d/20" % (n % 20 + 1)))
    tags.add(APIC(encoding=1, mime="image/jpeg", type=3, desc="", data=cover))
    tags.save(path, v2_version=3)
PY
cat > "$work/mutagen_info.py" <<'PY'
import json, sys
import mutagen
out = []
for path in sys.argv[1:]:
    f = mutagen.File(path)
    t = f.tags
    def text(frame):
        return str(t[frame].text[0]) if t is not None and frame in t else ""
    out.append({"path": path, "sampleRate": f.info.sample_rate, "channels": f.info.channels,
                "durationMs": int(f.info.length * 1000), "title": text("TIT2"), "artist": text("TPE1"),
                "album": text("TALB"), "genre": text("TCON"), "track": text("TRCK")})
print(json.dumps(out, indent=4))
PY
files=("$work"/pristine/*.mp3)

# timed CMD...: restores the files (not timed), then times CMD (FILES stands for the 1000 files); prints "wall cpu".
timed() {
  rm -rf "$work/files"; cp -r "$work/pristine" "$work/files"; sync
  local args=() a
  for a in "$@"; do [ "$a" = FILES ] && args+=("$work"/files/*.mp3) || args+=("$a"); done
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "${args[@]}" >"$work/out.txt" 2>"$work/err.txt"; then
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  awk '{print $1, $2 + $3}' "$work/time.txt"
}

source "$top/bench/wall_cpu_pair.sh"

pair_header "pair (ours vs peer), 1000 MP3 files"
pair "info --json vs mutagen script" 1.0 -- "$cli" info --json FILES -- $py "$work/mutagen_info.py" FILES
pair "tag (5 fields) vs mid3v2" 1.0 -- "$cli" tag --title "New Title" --artist "New Artist" --album "New Album" \
  --genre Jazz --comment "A comment" FILES \
  -- /usr/bin/mid3v2 -t "New Title" -a "New Artist" -A "New Album" -g Jazz -c "A comment" FILES

# The list: 10,000 names, hard links to the 1000 files (their lengths are read from the headers either way).
mkdir -p "$work/list"
for k in 0 1 2 3 4 5 6 7 8 9; do
  for f in "${files[@]}"; do ln "$f" "$work/list/$(basename "$f" .mp3) $k.mp3"; done
done
printf '%s\n' "$work"/list/*.mp3 >"$work/list.txt"
best=""
for _ in $(seq "$repeat"); do
  if ! QT_QPA_PLATFORM=offscreen "$top/build/bench/bench_file_list_add" "$work/list.txt" >"$work/list-out.txt" \
      2>"$work/err.txt"; then
    echo "failed: bench_file_list_add" >&2; cat "$work/err.txt" >&2; exit 1
  fi
  read -r s r p <"$work/list-out.txt"
  if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; rows=$r; shown=$p; fi
done
awk -v s="$best" -v rows="$rows" -v shown="$shown" 'BEGIN {
  printf "\n%-40s %7.2f s  goal < 2 s  %s  (%s)\n", "window file list: add " rows " MP3 files", s,
         (s < 2 ? "ok" : "SLOW"), (s <= 0.5 || shown == "progress-shown" ? "progress as due" : "NO PROGRESS SHOWN") }'
