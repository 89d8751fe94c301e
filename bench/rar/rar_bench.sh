#!/usr/bin/env bash
# Times RAR.EXE (a -r -m0, then x) on one large tree against cp -r and zip -0 -r / unzip, in
# one run on the same files, and prints each time and its ratio to the reference.
set -euo pipefail

rar=${1:?usage: rar_bench.sh <path of RAR.EXE>}
sizeMb=${KX_RAR_BENCH_MB:-512}
base=${KX_RAR_BENCH_DIR:-$(mktemp -d)}
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/c/SRC" "$base/c/TMP" "$base/state"

# The tree: 64 directories of mixed long-named files, a few large ones among many small ones.
perDir=$((sizeMb / 64))
for d in $(seq -w 1 64); do
  dir="$base/c/SRC/Ordner Nummer $d"
  mkdir -p "$dir"
  head -c $((perDir * 1024 * 1024 / 2)) /dev/urandom > "$dir/groß-$d.bin"
  for f in $(seq -w 1 64); do
    head -c $((perDir * 1024 * 1024 / 128)) /dev/urandom > "$dir/kleine Datei $f.dat"
  done
done
printf '[drives]\nC = %s\n' "$base/c" > "$base/pc.ini"
export KOLLIX_MACHINE="$base/pc.ini" XDG_STATE_HOME="$base/state" XDG_CONFIG_HOME="$base/state"
sync

now() { date +%s.%N; }
# Runs the command once after the page cache holds the tree (reads are not what is measured).
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }' 
}
cat "$base"/c/SRC/*/* > /dev/null

cpTime=$(timed cp -r "$base/c/SRC" "$base/copy")
zipTime=$(cd "$base/c/SRC" && timed zip -0 -r -q "$base/tree.zip" .)
mkdir -p "$base/unzipped"
unzipTime=$(timed unzip -q "$base/tree.zip" -d "$base/unzipped")
rarAddTime=$(cd "$base/c/SRC" && timed "$rar" a -r -m0 -wC:\\TMP 'C:\TREE.RAR' '*.*')
mkdir -p "$base/c/OUT"
rarExtractTime=$(cd "$base/c/OUT" && timed "$rar" x -y 'C:\TREE.RAR')
diff -r "$base/c/SRC" "$base/c/OUT" > /dev/null || { echo "extracted tree differs" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
files=$(find "$base/c/SRC" -type f | wc -l)
echo "tree: $files files, $(du -sm "$base/c/SRC" | cut -f1) MB"
printf '%-22s %8.2f s\n' "cp -r" "$cpTime" "zip -0 -r" "$zipTime" "unzip" "$unzipTime" \
  "RAR.EXE a -r -m0" "$rarAddTime" "RAR.EXE x" "$rarExtractTime"
echo "RAR.EXE a / zip -0 -r: $(ratio "$rarAddTime" "$zipTime")"
echo "RAR.EXE a / cp -r:     $(ratio "$rarAddTime" "$cpTime")"
echo "RAR.EXE x / unzip:     $(ratio "$rarExtractTime" "$unzipTime")"
echo "RAR.EXE x / cp -r:     $(ratio "$rarExtractTime" "$cpTime")"
