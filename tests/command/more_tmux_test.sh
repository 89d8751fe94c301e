#!/bin/sh
# MORE in a real terminal (tmux, 80x25): a page of 24 lines with the prompt on the last row,
# any key (a function key too) shows the next page, Ctrl-C ends it.
set -u
program_dir=$1
. "$(dirname "$0")/../support/tmux.sh"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
tmux_server kx-more
i=1
while [ "$i" -le 80 ]; do printf 'Zeile %s\r\n' "$i"; i=$((i + 1)); done > "$scratch/LANG.TXT"
printf '[drives]\nC = %s\n' "$scratch" > "$scratch/machine.ini"

tm -f /dev/null new-session -d -x 80 -y 25 -s t -c "$scratch" \
    "env TERM=xterm-256color KOLLIX_MACHINE='$scratch/machine.ini' XDG_STATE_HOME='$scratch/state' \
     '$program_dir/COMMAND.COM' /C 'MORE< LANG.TXT'; echo \"rc=\$?\"; sleep 600" || exit 1

page() {  # first line, last line of the page shown
    wait_for "^-- Fortsetzung --" 100 || exit 1
    screen=$(tm capture-pane -p -t t)
    echo "$screen" | sed -n 1p | grep -q "^Zeile $1\$" || { echo "page from $1"; echo "$screen"; exit 1; }
    echo "$screen" | sed -n 24p | grep -q "^Zeile $2\$" || { echo "page to $2"; echo "$screen"; exit 1; }
    echo "$screen" | sed -n 25p | grep -q "^-- Fortsetzung -- *\$" || { echo "prompt"; echo "$screen"; exit 1; }
}

page 1 24
tm send-keys -t t x
wait_for "^Zeile 48\$" 50 || exit 1
page 25 48
tm send-keys -t t F5
wait_for "^Zeile 72\$" 50 || exit 1
page 49 72
tm send-keys -t t C-c
wait_for "^rc=1" 50 || exit 1
tm capture-pane -p -t t | grep -q "^Zeile 73" && { echo "went on after Ctrl-C"; exit 1; }
exit 0
