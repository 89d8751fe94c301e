#!/bin/sh
# KOLLIX's main screen in a real terminal (tmux, 80x25) under the TERM given: colours and box
# characters, function keys, the menu by keyboard and by mouse, the clock ticking with only
# its own cells sent, archiving with Ctrl-PgUp, and F10 leaving with exit status 0.
set -u
kollix_folder=$1
term=$2
. "$(dirname "$0")/../support/tmux.sh"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
tmux_server kollix-main
mkdir -p "$scratch/prog" "$scratch/work"
cp -r "$kollix_folder"/. "$scratch/prog/"
echo "Inhalt" > "$scratch/work/brief.txt"

tm -f /dev/null new-session -d -x 80 -y 25 -s t \
    "cd '$scratch/work' && env TERM=$term XDG_CONFIG_HOME='$scratch/config' XDG_STATE_HOME='$scratch/state' '$scratch/prog/KOLLIX.EXE'; echo \"rc=\$?\"; sleep 600" || exit 1
tm set -g mouse off

fail() { echo "$term: $1"; tm capture-pane -p -t t; exit 1; }

wait_for "Kollix V4.00" 100 || exit 1
wait_for "F10: Ende" 50 || exit 1
screen=$(tm capture-pane -p -t t)
echo "$screen" | sed -n 2p | grep -q "^┌" || fail "no menu frame on row 2"
echo "$screen" | sed -n 3p | grep -q "▓▓▓" || fail "no background on row 3"
echo "$screen" | sed -n 18p | grep -q " Datei: " || fail "no status panel"
echo "$screen" | sed -n 21p | grep -q " s.stark " || fail "no compression level"
# Colours: the title row and the function-key rows on cyan, the background on magenta.
coloured=$(tm capture-pane -p -e -t t)
echo "$coloured" | sed -n 1p | grep -q "46m" || fail "title row not on cyan"
echo "$coloured" | sed -n 10p | grep -q "45m" || fail "background not on magenta"

# The clock ticks; while nothing else happens only its cells go to the terminal.
first=$(tm capture-pane -p -t t | sed -n 1p | cut -c71-80)
tm pipe-pane -o -t t "cat >> '$scratch/idle.out'"
sleep 3
tm pipe-pane -t t
second=$(tm capture-pane -p -t t | sed -n 1p | cut -c71-80)
[ "$first" != "$second" ] || fail "clock stands still: $first"
bytes=$(wc -c < "$scratch/idle.out")
echo "idle output: $bytes bytes in 3 s"
[ "$bytes" -gt 0 ] && [ "$bytes" -lt 400 ] || fail "idle output of $bytes bytes"
grep -q "Akt" "$scratch/idle.out" && fail "idle output redrew the panel"

# F2: the next compression level.
tm send-keys -t t F2
wait_for " keine " 30 || fail "F2 did nothing"

# The menu: Right moves along the bar, Down opens a pull-down (a framed box below row 3).
tm send-keys -t t Right Down
sleep 0.5
tm capture-pane -p -t t | sed -n 4,6p | grep -q "│" || fail "no pull-down by keyboard"
tm send-keys -t t Escape
sleep 0.5
# The left button (an SGR report) opens the pull-down of the current title.
tm send-keys -t t -l "$(printf '\033[<0;40;13M\033[<0;40;13m')"
sleep 0.5
tm capture-pane -p -t t | sed -n 4,6p | grep -q "│" || fail "no pull-down by mouse"
tm send-keys -t t Escape

# Ctrl-PgUp archives at once: RAR's output, the wait line under it, a key back.
tm send-keys -t t C-PPage
wait_for "Bitte beliebige Taste drücken ...." 100 || fail "no wait line after RAR"
tm capture-pane -p -t t | grep -q "brief.txt" || fail "RAR's output is not on the screen"
[ -f "$scratch/prog/NAMENLOS.RAR" ] || fail "no NAMENLOS.RAR in the archive directory"
tm send-keys -t t Space
wait_for "F10: Ende" 50 || exit 1

tm send-keys -t t F10
wait_for "^rc=" 50 || exit 1
[ "$(tm capture-pane -p -t t | sed -n 's/^rc=//p')" = "0" ] || fail "exit status"
echo ok
