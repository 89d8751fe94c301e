#!/bin/sh
# kxkeys in a real terminal (tmux, 80x25, TERM=xterm-256color): modified function keys, Alt,
# Shift-Tab and an SGR mouse click arrive as the programs' one-byte key codes; Esc twice ends.
set -u
kxkeys=$1
. "$(dirname "$0")/../support/tmux.sh"
tmux_server kxkeys-test

# -f /dev/null: the user's tmux configuration must not change what tmux sends.
tm -f /dev/null new-session -d -x 80 -y 25 -s t \
    "env TERM=xterm-256color '$kxkeys'; echo \"rc=\$?\"; sleep 600" || exit 1


wait_for "^kxkeys:" 50 || exit 1
for k in F1 S-F1 C-F1 M-F1 C-PgUp C-PgDn M-x BTab; do
    tm send-keys -t t "$k"
    sleep 0.1
done
# A left click at column 10, row 5 as the terminal reports it (SGR 1006): press, release.
tm send-keys -t t -H 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d
wait_for "^key 133" 50 || exit 1

got=$(tm capture-pane -p -t t | grep '^key ' | tr '\n' ' ')
want="key 187 key 212 key 222 key 232 key 138 key 246 key 173 key 143 key 133 "
if [ "$got" != "$want" ]; then
    echo "got:  $got"
    echo "want: $want"
    exit 1
fi

tm send-keys -t t Escape
sleep 0.2
tm send-keys -t t Escape
wait_for "^rc=" 50 || { echo "kxkeys did not end on Esc Esc"; exit 1; }
status=$(tm capture-pane -p -t t | sed -n 's/^rc=//p')
last=$(tm capture-pane -p -t t | grep '^key ' | tail -1)
[ "$status" = "0" ] || { echo "exit status $status"; exit 1; }
[ "$last" = "key 27" ] || { echo "last line '$last', want 'key 27' for the first Esc"; exit 1; }
echo "ok"
