#!/bin/sh
# KOLLIX /? in a real terminal (tmux, 80x25, TERM=xterm-256color): the first help page shows,
# a key brings the second, and the second stays in the terminal after the program has ended.
set -u
kollix=$1
. "$(dirname "$0")/../support/tmux.sh"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
tmux_server kollix-test

tm -f /dev/null new-session -d -x 80 -y 25 -s t \
    "env TERM=xterm-256color XDG_CONFIG_HOME='$scratch' XDG_STATE_HOME='$scratch/state' '$kollix' /?; echo \"rc=\$?\"; sleep 600" || exit 1


wait_for "Bitte Taste drücken" 50 || exit 1
page1=$(tm capture-pane -p -t t)
echo "$page1" | sed -n 1p | grep -q "^Kommandozeilenparameter für KOLLIX.EXE :" || { echo "no title"; echo "$page1"; exit 1; }
echo "$page1" | sed -n 3p | grep -q "^  /?, /H    zeigt diese Hilfe an." || { echo "no /? line"; exit 1; }
echo "$page1" | sed -n 20p | grep -q "^  /P        startet im Paßwort-Modus." || { echo "no /P line"; exit 1; }

tm send-keys -t t Space
wait_for "^rc=" 50 || exit 1
after=$(tm capture-pane -p -t t)
[ "$(echo "$after" | sed -n 's/^rc=//p')" = "0" ] || { echo "exit status"; echo "$after"; exit 1; }
echo "$after" | grep -q "^  /R        direkter Aufruf des Routine-Menüs statt des Hauptmenüs." || { echo "page 2 gone"; echo "$after"; exit 1; }
echo "$after" | grep -q "^  /WARTEN   bei <Extras><Alle>" || { echo "no /WARTEN"; echo "$after"; exit 1; }
echo ok
