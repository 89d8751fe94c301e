#!/usr/bin/env bash
# Builds the seed corpora of the archive fuzz targets: archives made by the real tools that are
# installed (zip, arj, jlha, arc) and, when given, the synthetic fixtures written by
# archive_fixture_writer (tests/archive). Each reader seed starts with the control byte that
# picks the matching extension (see archive_reader_fuzz.cpp).
# Usage: make_seeds.sh OUTDIR [path/to/archive_fixture_writer]
# Then, from a clang build with -DKX_FUZZ=ON (copy the seeds: libFuzzer adds to the folder):
#   archive_reader_fuzz -max_total_time=660 -timeout=10 CORPUS_FROM_OUTDIR/reader
#   archive_kind_fuzz   -max_total_time=660 -timeout=10 CORPUS_FROM_OUTDIR/kind
set -euo pipefail
out=$(realpath -m "$1")
writer=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/reader" "$out/kind" "$work/src/sub"
cd "$work/src"
printf 'hello world hello world\n' > a.txt
seq 1 3000 > sub/num.txt
head -c 700 /dev/zero | tr '\0' 'x' > sub/rep.txt

# control byte = index into the target's extension table
seed() {  # seed FILE CONTROL NAME
    { printf "\\x$(printf %02x "$2")"; cat "$1"; } > "$out/reader/$3"
    { printf '\x00'; cat "$1"; } > "$out/kind/$3"
}
if command -v zip >/dev/null; then
    zip -q -r ../z.zip a.txt sub && seed ../z.zip 1 zip
    zip -q ../zn.zip a.txt && { printf 'MZ\x10\x00\x01\x00'; head -c 10 /dev/zero; } > ../stub.exe &&
        cat ../stub.exe ../zn.zip > ../sfx.exe && seed ../sfx.exe $((9 | 0x10)) sfx
fi
if command -v arj >/dev/null; then
    arj a -y ../u.arj a.txt sub/num.txt >/dev/null && seed ../u.arj 7 arj-unix
    arj a -y -2d ../d.arj a.txt sub/rep.txt >/dev/null && seed ../d.arj 7 arj-dos
fi
if command -v jlha >/dev/null; then
    for level in 0 1 2; do
        jlha a${level}q ../l$level.lzh a.txt sub/num.txt >/dev/null 2>&1 && seed ../l$level.lzh 3 lzh$level
    done
fi
if command -v arc >/dev/null; then
    arc aw ../t.arc a.txt sub/num.txt sub/rep.txt >/dev/null && seed ../t.arc 0 arc
fi
if [ -n "$writer" ]; then
    "$writer" "$work/synthetic" >/dev/null
    for f in "$work"/synthetic/*; do
        base=$(basename "$f")
        case "${base##*.}" in
            ARC) c=0 ;; ZIP) c=1 ;; ZOO) c=2 ;; LZH) c=3 ;; DWC) c=4 ;; MD) c=5 ;;
            LBR) c=6 ;; ARJ) c=7 ;; HYP) c=8 ;; EXE) c=$((9 | 0x10)) ;; PAK) c=10 ;;
            *) c=$((11 | 0x20)) ;;
        esac
        seed "$f" "$c" "syn-$base"
    done
fi
echo "seeds: $(ls "$out/reader" | wc -l) reader, $(ls "$out/kind" | wc -l) kind"
