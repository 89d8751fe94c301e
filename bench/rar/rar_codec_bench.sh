#!/usr/bin/env bash
# The LZ coder of RAR.EXE against zip, 7z and RARLAB's rar on ~100 MB of files every Debian
# machine of this kind has (headers, programs, licence texts, word lists): archive size and
# MB/s of a -m1/-m3/-m5/-m5 -s+, x against unzip and 7z x, t of the real archives against
# unrar t. Prints one table; the corpus file list goes to $base/corpus-files.txt.
set -euo pipefail

rar=$(realpath "${1:?usage: rar_codec_bench.sh <path of RAR.EXE> [real archives folder]}")
real=${2:-}
base=${KX_RAR_BENCH_DIR:-$(mktemp -d)}
keep=${KX_RAR_BENCH_KEEP:-}
[ -n "$keep" ] || trap 'rm -rf "$base"' EXIT
mkdir -p "$base/c/SRC" "$base/c/TMP" "$base/state" "$base/out"

# The corpus: sorted file lists cut at a byte budget, so every run takes the same files.
take() {  # take <budget MB> <dir>...
  local budget=$(($1 * 1024 * 1024)); shift
  find "$@" -type f -readable -size -8M 2>/dev/null | LC_ALL=C sort |
    while IFS= read -r f; do
      s=$(stat -c %s "$f"); [ "$budget" -gt 0 ] || break
      budget=$((budget - s)); printf '%s\n' "$f"
    done
}
# (find ends on a broken pipe once the budget is spent.)
{ take 60 /usr/include || true; take 36 /usr/bin || true
  take 4 /usr/share/common-licenses /usr/share/dict /usr/share/doc || true; } > "$base/corpus-files.txt"
n=0
while IFS= read -r f; do
  n=$((n + 1)); d="$base/c/SRC/$(printf 'D%03d' $((n / 500)))"; mkdir -p "$d"
  cp "$f" "$d/$(printf 'F%05d' "$n").$(basename "$f" | sed 's/.*\.//; s/[^A-Za-z0-9]//g' | cut -c1-3)"
done < "$base/corpus-files.txt"
bytes=$(du -sb "$base/c/SRC" | cut -f1)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
printf '[drives]\nC = %s\n' "$base/c" > "$base/pc.ini"
export KOLLIX_MACHINE="$base/pc.ini" XDG_STATE_HOME="$base/state" XDG_CONFIG_HOME="$base/state"
cat "$base"/c/SRC/*/* > /dev/null

now() { date +%s.%N; }
timed() {  # prints seconds
  local start end; start=$(now); "$@" > /dev/null 2>&1; end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
row() {  # row <name> <seconds> <archive>
  local size; size=$(stat -c %s "$3")
  printf '%-22s %12d %7.3f %8.2f %8.1f\n' "$1" "$size" \
    "$(awk -v s="$size" -v b="$bytes" 'BEGIN { print s / b }')" "$2" \
    "$(awk -v t="$2" -v m="$mb" 'BEGIN { print m / t }')"
}

echo "corpus: $(wc -l < "$base/corpus-files.txt") files, $mb MB ($base/corpus-files.txt)"
printf '%-22s %12s %7s %8s %8s\n' "packer" "bytes" "ratio" "s" "MB/s"
cd "$base/c/SRC"
for m in 1 3 5; do
  t=$(timed "$rar" a -r -s- -m$m -wC:\\TMP "C:\\M$m.RAR" '*.*'); row "RAR.EXE a -m$m" "$t" "$base/c/M$m.RAR"
done
t=$(timed "$rar" a -r -s -m5 -wC:\\TMP 'C:\MS.RAR' '*.*'); row "RAR.EXE a -m5 -s+" "$t" "$base/c/MS.RAR"
for z in 1 6 9; do
  t=$(timed zip -q -r -$z "$base/z$z.zip" .); row "zip -$z" "$t" "$base/z$z.zip"
done
t=$(timed 7z a -t7z -mx5 "$base/x5.7z" .); row "7z a -t7z -mx5" "$t" "$base/x5.7z"
if command -v rar > /dev/null; then
  t=$(timed rar a -r -m5 -idq "$base/rar5.rar" .); row "rar a -m5 (RAR 5.0)" "$t" "$base/rar5.rar"
fi

echo
printf '%-30s %8s %8s\n' "extract" "s" "MB/s"
xrow() { printf '%-30s %8.2f %8.1f\n' "$1" "$2" "$(awk -v t="$2" -v m="$mb" 'BEGIN { print m / t }')"; }
for a in M3 MS; do
  rm -rf "$base/c/OUT"; mkdir -p "$base/c/OUT"; cd "$base/c/OUT"
  xrow "RAR.EXE x $a.RAR" "$(timed "$rar" x -y "C:\\$a.RAR")"
  diff -r "$base/c/SRC" "$base/c/OUT" > /dev/null || { echo "RAR.EXE x $a.RAR differs" >&2; exit 1; }
  rm -rf "$base/out"/*; xrow "7z x $a.RAR" "$(timed 7z x -y -o"$base/out" "$base/c/$a.RAR")"
  diff -r "$base/c/SRC" "$base/out" > /dev/null || { echo "7z x $a.RAR differs" >&2; exit 1; }
  rm -rf "$base/out"/*; xrow "unrar x $a.RAR" "$(timed unrar x -idq "$base/c/$a.RAR" "$base/out/")"
  diff -r "$base/c/SRC" "$base/out" > /dev/null || { echo "unrar x $a.RAR differs" >&2; exit 1; }
done
# bsdtar reads no solid group: the non-solid archives are checked, not timed.
for a in M1 M3 M5; do
  rm -rf "$base/out"/*; bsdtar -xf "$base/c/$a.RAR" -C "$base/out"
  diff -r "$base/c/SRC" "$base/out" > /dev/null || { echo "bsdtar -xf $a.RAR differs" >&2; exit 1; }
done
rm -rf "$base/out"/*; xrow "unzip z6.zip" "$(timed unzip -q "$base/z6.zip" -d "$base/out")"
rm -rf "$base/out"/*; xrow "7z x z6.zip" "$(timed 7z x -y -o"$base/out" "$base/z6.zip")"

if [ -n "$real" ]; then
  echo
  ours=0; theirs=0
  for f in "$real"/*.rar; do
    ours=$(awk -v a="$ours" -v b="$(timed "$rar" t -ppassword "$f")" 'BEGIN { print a + b }')
    theirs=$(awk -v a="$theirs" -v b="$(timed unrar t -ppassword "$f")" 'BEGIN { print a + b }')
  done
  printf '%-30s %8.2f\n' "RAR.EXE t (real archives)" "$ours" "unrar t (real archives)" "$theirs"
fi
