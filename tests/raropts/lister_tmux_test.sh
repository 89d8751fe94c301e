#!/bin/sh
# The lister route with a real host pager in a real terminal (tmux, 80x25): less as LISTER=
# shows KOLLIX's archive listing from the top of the PC's screen, q returns to KOLLIX, and the
# capture file is gone.
set -u
kollix_folder=$1
. "$(dirname "$0")/../support/tmux.sh"
less_path=$(command -v less) || { echo "less not installed: skipped"; exit 77; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
tmux_server kollix-lister
mkdir -p "$scratch/prog"
cp -r "$kollix_folder"/. "$scratch/prog/"
printf 'erste Zeile\r\n' > "$scratch/BRIEF.TXT"
lister="C:$(echo "$less_path" | tr 'a-z/' 'A-Z\\')"
printf 'LISTER=%s\r\nSTARC=D:\\T\r\nARCHIVE=D:\\\r\n' "$lister" > "$scratch/KOLLIX.CNF"
printf '[drives]\nD = %s\n[env]\nRCNF = D:\\KOLLIX.CNF\nTMPARC = D:\\\n' "$scratch" > "$scratch/machine.ini"
export KOLLIX_MACHINE="$scratch/machine.ini" XDG_STATE_HOME="$scratch/state"
(cd "$scratch" && "$scratch/prog/RAR.EXE" a T.RAR BRIEF.TXT >/dev/null) || { echo "rar failed"; exit 1; }

tm -f /dev/null new-session -d -x 80 -y 25 -s t \
    "cd '$scratch' && env TERM=xterm-256color KOLLIX_MACHINE='$KOLLIX_MACHINE' XDG_STATE_HOME='$XDG_STATE_HOME' '$scratch/prog/KOLLIX.EXE'; echo \"rc=\$?\"; sleep 600" || exit 1

fail() { echo "$1"; tm capture-pane -p -t t; exit 1; }

wait_for "F10: Ende" 300 || exit 1
# The menu "Liste", its second item: the archive's listing.
tm send-keys -t t Right Right Right
wait_for "Technische Liste" 100 || fail "no list menu"
tm send-keys -t t Down Enter
wait_for "(END)" 300 || fail "less did not show the listing"
screen=$(tm capture-pane -p -t t)
echo "$screen" | sed -n 2p | grep -q "^Archive D:.T.RAR" || fail "listing not from the top"
echo "$screen" | grep -q "^ BRIEF.TXT " || fail "entry missing"
[ -f "$scratch/KOLLIX.TMP" ] || fail "no capture file while less shows it"
tm send-keys -t t q
wait_for "F10: Ende" 150 || fail "no way back to KOLLIX"
tm capture-pane -p -t t | grep -q "(END)" && fail "less left on the screen"
[ -f "$scratch/KOLLIX.TMP" ] && fail "capture file left behind"
tm send-keys -t t Escape F10
wait_for "^rc=0" 150 || fail "KOLLIX did not end"
exit 0
