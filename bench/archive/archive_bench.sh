#!/usr/bin/env bash
# Times the suite's entry list on a ZIP of 100 000 entries and on an ARJ and an LZH of 20 000
# each against unzip -l, bsdtar -tvf, 7z l and the archivers' own lists, recognition of
# 50 000 files against file -b, and the same files walked and recognised folder by folder
# through the PC's DOS against readdir on the host, in one run on the same files. Each time is the best of three
# runs of the whole program, with the files in the page cache.
set -euo pipefail

tool=${1:?usage: archive_bench.sh <kx_archive_bench> <program folder>}
programs=${2:?usage: archive_bench.sh <kx_archive_bench> <program folder>}
if [ -n "${KX_ARCHIVE_BENCH_DIR:-}" ]; then
  base=$KX_ARCHIVE_BENCH_DIR
  mkdir -p "$base"
else
  base=$(mktemp -d)
  trap 'rm -rf "$base"' EXIT
fi
mkdir -p "$base/state"
printf '[env]\nXX = UTC0\nTMPARC = C:\\TMP\n' > "$base/pc.ini"
export KOLLIX_MACHINE="$base/pc.ini" XDG_STATE_HOME="$base/state" KX_BENCH_PROGRAMS="$programs"
export TZ=UTC
unset KX_DOS_TAIL KX_DOS_ENV

have() { command -v "$1" >/dev/null 2>&1; }

# --- the archives ---------------------------------------------------------------------------
if [ ! -f "$base/Z100K.ZIP" ]; then
  python3 - "$base/Z100K.ZIP" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(100000):
        z.writestr("d%03d/f%06d.txt" % (i // 1000, i), "entry %d of the bench\n" % i)
PY
fi
if [ ! -d "$base/src20k" ]; then
  python3 - "$base/src20k" <<'PY'
import os, sys
for i in range(20000):
    d = os.path.join(sys.argv[1], "d%02d" % (i // 1000))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.txt" % i), "w") as f:
        f.write("file %d of the bench\n" % i)
PY
fi
if [ ! -f "$base/A20K.ARJ" ]; then
  (cd "$base/src20k" && arj a -r -y "$base/A20K.ARJ" >/dev/null)
fi
if [ ! -f "$base/L20K.LZH" ] && have jlha; then
  (cd "$base/src20k" && jlha a "$base/L20K.LZH" d* >/dev/null 2>&1)
fi

# --- the files to recognise: ten kinds of content, 5 000 each -------------------------------
if [ ! -f "$base/classify.lst" ]; then
  tpl="$base/templates"
  mkdir -p "$tpl"
  echo "some text" > "$tpl/a.txt"
  (cd "$tpl" && zip -q t.zip a.txt && arj a -y t.arj a.txt >/dev/null && gzip -k -f a.txt &&
   arc a t.arc a.txt >/dev/null 2>&1 || true)
  if have jlha; then (cd "$tpl" && jlha a t.lzh a.txt >/dev/null 2>&1); fi
  python3 - "$tpl" "$base/classify" "$base/classify.lst" <<'PY'
import os, random, sys
tpl, out, lst = sys.argv[1:4]
random.seed(1)
contents = []
for name in ("t.zip", "t.arj", "t.lzh", "a.txt.gz", "t.arc", "a.txt"):
    path = os.path.join(tpl, name)
    if os.path.exists(path):
        contents.append(open(path, "rb").read())
# An MZ image of 512 bytes: two pages, the last one empty.
mz = bytearray(512); mz[0:2] = b"MZ"; mz[4:6] = (2).to_bytes(2, "little")
contents.append(bytes(mz) + contents[0])                  # a self-extracting ZIP
contents.append(b"Rar!\x1a\x07\x00" + bytes(200))         # a RAR signature
contents.append(b"GIF89a" + bytes(100))                   # a picture
contents.append(bytes(random.getrandbits(8) for _ in range(3000)))
with open(lst, "w") as names:
    for i in range(50000):
        d = os.path.join(out, "d%02d" % (i // 1000))
        os.makedirs(d, exist_ok=True)
        p = os.path.join(d, "f%05d.bin" % i)
        with open(p, "wb") as f:
            f.write(contents[i % len(contents)])
        names.write(p + "\n")
PY
fi
cat "$base"/*.ZIP "$base"/*.ARJ "$base"/*.LZH > /dev/null 2>&1 || true
find "$base/classify" -type f -exec cat {} + > /dev/null

# --- timing -----------------------------------------------------------------------------------
now() { date +%s.%N; }
best() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(now)
    if ! "$@" >/dev/null 2>&1; then echo "failed"; return; fi
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
cell() { if have "$1"; then best "$@"; else echo "n/a"; fi; }

echo "What our tools found:"
"$tool" list "$base/Z100K.ZIP" "$base/A20K.ARJ" $([ -f "$base/L20K.LZH" ] && echo "$base/L20K.LZH")
"$tool" classify-host "$base/classify.lst"
echo
printf '%-34s %10s %10s %10s %10s %10s\n' "task (seconds, best of 3)" "ours" "unzip -l" \
  "bsdtar -tvf" "7z l" "own list"
printf '%-34s %10s %10s %10s %10s %10s\n' "ZIP, 100 000 entries" \
  "$(best "$tool" list "$base/Z100K.ZIP")" "$(cell unzip -l "$base/Z100K.ZIP")" \
  "$(cell bsdtar -tvf "$base/Z100K.ZIP")" "$(cell 7z l "$base/Z100K.ZIP")" "-"
printf '%-34s %10s %10s %10s %10s %10s\n' "ARJ, 20 000 entries (via ARJ.EXE)" \
  "$(best "$tool" list "$base/A20K.ARJ")" "n/a" "n/a" "$(cell 7z l "$base/A20K.ARJ")" \
  "$(cell arj l "$base/A20K.ARJ")"
if [ -f "$base/L20K.LZH" ]; then
  printf '%-34s %10s %10s %10s %10s %10s\n' "LZH, 20 000 entries" \
    "$(best "$tool" list "$base/L20K.LZH")" "n/a" "$(cell bsdtar -tvf "$base/L20K.LZH")" \
    "$(cell 7z l "$base/L20K.LZH")" "$(cell lhasa -l "$base/L20K.LZH")"
fi
echo
printf '%-34s %10s %10s %10s\n' "recognise 50 000 files" "ours" "ours, DOS" "file -b"
printf '%-34s %10s %10s %10s\n' "(host files; through the PC's DOS)" \
  "$(best "$tool" classify-host "$base/classify.lst")" \
  "$(best "$tool" classify "$base/classify.lst")" "$(cell file -b -f "$base/classify.lst")"
printf '%-34s %10s %10s\n' "walk and recognise 50 000 files" "host" "DOS"
printf '%-34s %10s %10s\n' "(readdir; find first/next)" \
  "$(best "$tool" walk-host "$base/classify")" "$(best "$tool" walk "$base/classify")"
