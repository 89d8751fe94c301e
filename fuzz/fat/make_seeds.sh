#!/usr/bin/env bash
# Builds the seed corpus of fat_drive_fuzz: the first sectors of 360 KB disks written by mtools
# (an empty disk; one with a label, subdirectories, long names and a deleted entry).
# Usage: make_seeds.sh OUTDIR
# Then, from a clang build with -DKX_FUZZ=ON (copy the seeds: libFuzzer adds to the folder):
#   fat_drive_fuzz -fork=2 -max_total_time=600 -timeout=10 -max_len=24000 CORPUS
set -euo pipefail
out=$(realpath -m "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1
cd "$work"
echo hallo > h.txt
seq 1 2000 > n.txt
mformat -C -i empty.img -f 360 ::
head -c 6200 empty.img > "$out/empty"
mformat -C -i full.img -f 360 -v DISK1 ::
mmd -i full.img ::/SICHER ::/SICHER/TIEF "::/Langer Ordner"
mcopy -i full.img h.txt ::/A.TXT
mcopy -i full.img n.txt "::/SICHER/Eine lange Datei.txt"
mcopy -i full.img h.txt ::/SICHER/TIEF/X.DAT
mcopy -i full.img h.txt ::/WEG.TXT
mdel -i full.img ::/WEG.TXT
head -c 20000 full.img > "$out/full"
head -c 7000 full.img > "$out/small"
