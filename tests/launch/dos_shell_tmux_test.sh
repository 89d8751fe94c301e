#!/bin/sh
# The DOS shell in a real terminal (tmux, 80x25): DosShell with an empty command shows the
# banner, the host shell started by our COMMAND.COM takes a typed command in the host folder
# of the DOS directory, and "exit" comes back to the program, whose screen then holds the
# shell's output under the banner.
set -u
driver=$1
comspec=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
mkdir -p "$scratch/work"
sock="kx-dosshell-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$scratch"' EXIT INT TERM

tm -f /dev/null new-session -d -x 80 -y 25 -s t -c "$scratch/work" \
    "env TERM=xterm-256color SHELL=/bin/sh PS1='dos-sh> ' ENV= XDG_CONFIG_HOME='$scratch' \
     XDG_STATE_HOME='$scratch/state' KX_TEST_COMSPEC='$comspec' '$driver'; echo \"rc=\$?\"; sleep 600" \
    || exit 1

wait_for() {  # pattern, tenths of a second
    n=0
    while [ "$n" -lt "$2" ]; do
        if tm capture-pane -p -t t | grep -q -- "$1"; then return 0; fi
        sleep 0.1
        n=$((n + 1))
    done
    echo "timed out waiting for: $1"
    tm capture-pane -p -t t
    return 1
}

wait_for "Zur Rückkehr geben Sie EXIT ein" 100 || exit 1
wait_for "^dos-sh>" 100 || exit 1
screen=$(tm capture-pane -p -t t)
echo "$screen" | sed -n 1p | grep -q "^ *$" || { echo "screen not cleared"; echo "$screen"; exit 1; }
echo "$screen" | sed -n 3p | grep -q "^            │ ■■■ Zur Rückkehr geben Sie EXIT ein. ■■■ │" \
    || { echo "banner"; echo "$screen"; exit 1; }
echo "$screen" | sed -n 6p | grep -q "^dos-sh>" || { echo "prompt not under the banner"; echo "$screen"; exit 1; }

tm send-keys -t t "echo hallo-\$((6*7)); pwd" Enter
wait_for "^hallo-42" 50 || exit 1
wait_for "^$scratch/work\$" 50 || exit 1
tm send-keys -t t "exit" Enter
wait_for "^ZURUECK 0" 50 || exit 1
back=$(tm capture-pane -p -t t)
echo "$back" | grep -q "Zur Rückkehr geben Sie EXIT ein" || { echo "banner gone"; echo "$back"; exit 1; }
echo "$back" | grep -q "^hallo-42" || { echo "shell output gone"; echo "$back"; exit 1; }

tm send-keys -t t Space
wait_for "^rc=0" 50 || exit 1
echo ok
