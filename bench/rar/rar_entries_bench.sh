#!/usr/bin/env bash
# RAR.EXE with many entries: a, x and l of one tree of 100 000 small files, time and peak
# memory of each, beside zip/unzip, 7z and RARLAB's rar/unrar on the same tree in one run;
# then x of a mixed 500 MB tree beside unrar and 7z x of the same archive.
set -euo pipefail

rar=${1:?usage: rar_entries_bench.sh <path of RAR.EXE>}
entries=${KX_RAR_BENCH_ENTRIES:-100000}
mixedMb=${KX_RAR_BENCH_MB:-500}
base=${KX_RAR_BENCH_DIR:-$(mktemp -d)}
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/c/SRC" "$base/c/TMP" "$base/state"
printf '[drives]\nC = %s\n' "$base/c" > "$base/pc.ini"
export KOLLIX_MACHINE="$base/pc.ini" XDG_STATE_HOME="$base/state" XDG_CONFIG_HOME="$base/state"

# 100 directories of long-named files of 20 to 400 bytes.
python3 - "$base/c/SRC/many" "$entries" <<'PY'
import os, sys, random
root, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
for i in range(n):
    d = os.path.join(root, "Verzeichnis %03d" % (i % 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "eine Datei mit langem Namen %06d.txt" % i), "wb") as f:
        f.write(os.urandom(random.randint(20, 400)))
PY
# A mixed tree: large and small files, text and random bytes.
python3 - "$base/c/SRC/mixed" "$mixedMb" <<'PY'
import os, sys, random
root, mb = sys.argv[1], int(sys.argv[2])
random.seed(11)
left = mb << 20
i = 0
while left > 0:
    d = os.path.join(root, "Teil %02d" % (i % 32))
    os.makedirs(d, exist_ok=True)
    size = min(left, random.choice([4 << 10, 64 << 10, 1 << 20, 16 << 20]))
    with open(os.path.join(d, "Datei %05d.bin" % i), "wb") as f:
        f.write(os.urandom(size // 2) + bytes(size - size // 2))
    left -= size
    i += 1
PY
sync

# "seconds peak-KB" of one run; output goes nowhere.
measure() {
  /usr/bin/time -o "$base/time.txt" -f '%e %M' "$@" >/dev/null 2>&1
  cat "$base/time.txt"
}
# The best of three runs of an extraction, each into an empty folder `$1` (writeback of the
# run before, or another process, should not decide the figure).
best3() {
  local dir=$1 best="" line
  shift
  for _ in 1 2 3; do
    rm -rf "$dir"
    mkdir -p "$dir"
    line=$(cd "$dir" && measure "$@")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
    sync
  done
  echo "$best"
}
row() { printf '%-28s %9s s %9s KB\n' "$1" $2; }

cd "$base/c/SRC"
find many -type f -exec cat {} + > /dev/null
echo "tree: $(find many -type f | wc -l) files in $(find many -type d | wc -l) directories"
# DOS names (upper case): a host name typed in a shell would come in as an absolute path.
row "RAR.EXE a -r -m0" "$(measure "$rar" a -r -m0 -wC:\\TMP 'C:\MANY.RAR' MANY)"
row "zip -0 -r" "$(measure zip -0 -r -q "$base/many.zip" many)"
row "7z a -mx0" "$(measure 7z a -mx0 "$base/many.7z" many)"
if command -v rar >/dev/null; then
  row "rar a -m0 (RAR 5.0)" "$(measure rar a -m0 -r "$base/many-rar.rar" many)"
  row "rar l (RAR 5.0)" "$(measure rar l "$base/many-rar.rar")"
fi
row "RAR.EXE l" "$(measure "$rar" l 'C:\MANY.RAR')"
row "RAR.EXE l -std" "$(measure "$rar" l -std 'C:\MANY.RAR')"
row "unzip -l" "$(measure unzip -l "$base/many.zip")"
row "7z l" "$(measure 7z l "$base/c/MANY.RAR")"
row "unrar l" "$(measure unrar l "$base/c/MANY.RAR")"
row "RAR.EXE x" "$(best3 "$base/c/X-ours" "$rar" x -y 'C:\MANY.RAR')"
row "unzip" "$(best3 "$base/c/X-unzip" unzip -q "$base/many.zip")"
row "7z x (our archive)" "$(best3 "$base/c/X-7z" 7z x -y "$base/c/MANY.RAR")"
row "unrar x (our archive)" "$(best3 "$base/c/X-unrar" unrar x -inul "$base/c/MANY.RAR")"
diff -r many "$base/c/X-ours/many" > /dev/null || { echo "extracted tree differs" >&2; exit 1; }
rm -rf "$base"/c/X-* "$base/many.zip" "$base/many.7z" "$base/many-rar.rar"

find mixed -type f -exec cat {} + > /dev/null
echo "mixed tree: $(du -sm mixed | cut -f1) MB in $(find mixed -type f | wc -l) files"
row "RAR.EXE a -r -m0" "$(measure "$rar" a -r -m0 -wC:\\TMP 'C:\MIXED.RAR' MIXED)"
row "RAR.EXE x" "$(best3 "$base/c/M-ours" "$rar" x -y 'C:\MIXED.RAR')"
row "7z x (same archive)" "$(best3 "$base/c/M-7z" 7z x -y "$base/c/MIXED.RAR")"
row "unrar x (same archive)" "$(best3 "$base/c/M-unrar" unrar x -inul "$base/c/MIXED.RAR")"
diff -r mixed "$base/c/M-ours/mixed" > /dev/null || { echo "extracted tree differs" >&2; exit 1; }
