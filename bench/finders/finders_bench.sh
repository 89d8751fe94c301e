#!/usr/bin/env bash
# Times SUCHE and SUCHPAK over a tree of 200 000 files, in one run: `suche *.* /#` against
# `find -type f`, `suchpak *.*` against `find -type f -exec file -b {} +`, and SUCHPAK's
# recognition through the PC's DOS against the same walk and recognition on host files. Each
# time is the best of three runs with the tree in the page cache (`file` runs once: it is the
# slow side by far). The counts of each side are checked against each other first.
set -euo pipefail

programs=${1:?usage: finders_bench.sh <program folder> <kx_finders_bench> <kx_archive_bench>}
hosttool=${2:?usage: finders_bench.sh <program folder> <kx_finders_bench> <kx_archive_bench>}
archivetool=${3:?usage: finders_bench.sh <program folder> <kx_finders_bench> <kx_archive_bench>}
programs=$(cd "$programs" && pwd)
hosttool=$(realpath "$hosttool")
archivetool=$(realpath "$archivetool")
base=${KX_FINDERS_BENCH_DIR:-/tmp/kx_finders_bench}
files=${KX_FINDERS_BENCH_FILES:-200000}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$base/state"
tree="$base/tree"
printf '[drives]\nC = %s\n[env]\nXX = UTC0\n' "$tree" > "$base/pc.ini"
export KOLLIX_MACHINE="$base/pc.ini" XDG_STATE_HOME="$base/state" TZ=UTC
unset KX_DOS_TAIL KX_DOS_ENV

# --- the tree, built once -------------------------------------------------------------------
if [ ! -f "$base/tree.done" ] || [ "$(cat "$base/tree.done")" != "$files" ]; then
  rm -rf "$tree" "$base/templates"
  tpl="$base/templates"
  mkdir -p "$tpl" "$tree"
  (cd "$tpl"
   echo "Ein Text für die Archive, ein paar Zeilen lang." > a.txt
   zip -q t.zip a.txt
   arj a -y t.arj a.txt >/dev/null
   command -v jlha >/dev/null && jlha a t.lzh a.txt >/dev/null 2>&1
   command -v arc >/dev/null && arc a t.arc a.txt >/dev/null 2>&1
   gzip -k -N a.txt
   "$programs/RAR.EXE" a t.rar a.txt >/dev/null
   python3 - <<'PY'
# Pictures and programs: a GIF and a JFIF header, an MZ program of two pages and the same
# program with a ZIP behind it.
open("p.gif", "wb").write(b"GIF89a\x10\x00\x10\x00" + bytes(300))
open("p.jpg", "wb").write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01" + bytes(600))
mz = bytearray(512); mz[0:2] = b"MZ"; mz[4:6] = (2).to_bytes(2, "little")
open("prog.exe", "wb").write(bytes(mz))
open("sfx.exe", "wb").write(bytes(mz) + open("t.zip", "rb").read())
PY
   rm a.txt)
  python3 "$here/make_tree.py" "$tpl" "$tree" "$files"
  echo "$files" > "$base/tree.done"
fi
# A few real directories the walk must leave alone, as on a real disk.
mkdir -p "$tree/.versteckt" && cp "$base/templates/t.zip" "$tree/.versteckt/"
find "$tree" -type f -exec cat {} + > /dev/null

suche="$programs/SUCHE.EXE"
suchpak="$programs/SUCHPAK.EXE"
# Without FF the finders walk the current drive: the tree's.
cd "$tree"
# What the finders see: files not hidden, in directories not hidden and not read-only.
find_rule=(find "$tree" \( -type d \( -name '.*' -o ! -perm -u+w \) -prune \) -o -type f ! -name '.*')

# --- what each side found ---------------------------------------------------------------------
found=$("${find_rule[@]}" -print | wc -l)
# SUCHE's exit code is its total in MiB, not a failure.
suche_says=$({ "$suche" '*.*' || true; } | tail -1)
echo "find: $found files, $("${find_rule[@]}" -printf '%s\n' | awk '{ s += $1 } END { print s }') bytes"
echo "suche:$suche_says"
suche_count=$(echo "$suche_says" | awk '{ print $1 }')
[ "$suche_count" = "$found" ] || { echo "SUCHE counted $suche_count, find $found"; exit 1; }
"$suchpak" '*.*' | awk '{ print $NF }' | sort | uniq -c | awk '{ print $2, $1 }' > "$base/suchpak.kinds"
"$hosttool" host "$tree" | grep -v '^reported' | sort > "$base/host.kinds"
if ! diff -u "$base/host.kinds" "$base/suchpak.kinds"; then
  echo "SUCHPAK's kinds differ from the host walk's"; exit 1
fi
echo "suchpak and the host walk: $(tr '\n' ' ' < "$base/suchpak.kinds")"
{ find "$tree" -type f ! -path '*/.*' || true; } | head -20000 > "$base/list20k"

# --- timing -----------------------------------------------------------------------------------
now() { date +%s.%N; }
best() {
  local runs=$1 best="" start end t
  shift
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

t_suche=$(best 3 "$suche" '*.*' /#)
t_find=$(best 3 find "$tree" -type f)
# find -type f reads directory entries alone; SUCHE needs every file's size, as this does.
t_findsize=$(best 3 find "$tree" -type f -printf '%s\n')
t_suchpak=$(best 3 "$suchpak" '*.*')
t_host=$(best 3 "$hosttool" host "$tree")
t_file=$(best 1 find "$tree" -type f -exec file -b {} +)
t_dos20=$(best 3 "$archivetool" classify "$base/list20k")
t_host20=$(best 3 "$archivetool" classify-host "$base/list20k")

echo
printf '%-52s %9s %9s %8s\n' "task ($found files; seconds)" "ours" "other" "ratio"
printf '%-52s %9s %9s %8s\n' "suche *.* /#  vs  find -type f" "$t_suche" "$t_find" \
  "$(ratio "$t_suche" "$t_find")"
printf '%-52s %9s %9s %8s\n' "suche *.* /#  vs  find -type f -printf '%s'" "$t_suche" \
  "$t_findsize" "$(ratio "$t_suche" "$t_findsize")"
printf '%-52s %9s %9s %8s\n' "suchpak *.*  vs  find -type f -exec file -b {} +" "$t_suchpak" \
  "$t_file" "$(ratio "$t_file" "$t_suchpak")x"
printf '%-52s %9s %9s %8s\n' "suchpak (DOS layer)  vs  same walk on host files" "$t_suchpak" \
  "$t_host" "$(ratio "$t_suchpak" "$t_host")"
printf '%-52s %9s %9s %8s\n' "recognise 20 000 listed files: DOS vs host" "$t_dos20" "$t_host20" \
  "$(ratio "$t_dos20" "$t_host20")"
echo "targets: suche/find <= 1.5; file/suchpak >= 10x; DOS/host <= 2"

# --- host calls per file (what limits the DOS layer; find -type f makes none per file) ---------
# Counted on one tenth of the tree (its first top folder as drive C:): strace slows every call.
if command -v strace >/dev/null; then
  part="$tree/a00"
  printf '[drives]\nC = %s\n[env]\nXX = UTC0\n' "$part" > "$base/pc-part.ini"
  part_files=$(find "$part" \( -type d \( -name '.*' -o ! -perm -u+w \) -prune \) -o -type f ! -name '.*' -print | wc -l)
  per_file() {
    (cd "$part" && KOLLIX_MACHINE="$base/pc-part.ini" strace -f -o "$base/strace.out" "$@" >/dev/null 2>&1) || true
    # getxattrat may show under its number (syscall_0x1d0) where strace does not know it yet.
    awk -v n="$part_files" '{ sub(/^[0-9]+ +/, ""); sub(/\(.*/, ""); sub(/^<\.\.\. /, "#") }
      !/^#/ && !/^\+\+\+/ && !/^---/ { c[$0]++ }
      END { for (k in c) if (c[k] >= n / 50) printf " %s %.2f", (k == "syscall_0x1d0" ? "getxattrat" : k), c[k] / n; print "" }' \
      "$base/strace.out"
    rm -f "$base/strace.out"
  }
  echo "host calls per file ($part_files files), suche *.* /#:$(per_file "$suche" '*.*' /#)"
  echo "host calls per file ($part_files files), suchpak *.*:$(per_file "$suchpak" '*.*')"
fi
