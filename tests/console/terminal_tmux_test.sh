#!/bin/sh
# The terminal renderer in tmux: frame glyphs, colours and text at their cells, keys through
# the console, the 80x25 minimum at start and on resize, and the terminal put back on exit,
# on SIGTERM and around a stop and continue from a job-control shell.
set -u
probe=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

sock="kxterm-test-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT INT TERM
session=hold
fail() { echo "FAIL: $*"; tm capture-pane -p -t "$session" 2>/dev/null; exit 1; }

# -f /dev/null: the user's tmux configuration stays out. The hold session keeps the server up.
tm -f /dev/null new-session -d -s hold "sleep 600" || fail "tmux did not start"

# The probe runs under a shell that reports its exit code, so the pane outlives it.
start() {  # session name, columns, rows
    session=$1
    tm new-session -d -x "$2" -y "$3" -s "$session" \
        "env TERM=xterm-256color '$probe'; echo \"rc=\$?\"; sleep 600" || fail "no session"
    tm set-window-option -t "$session" window-size manual >/dev/null
}
screen() { tm capture-pane -p -J -S - -t "$session"; }
row() { tm capture-pane -p -t "$session" | sed -n "$1p" | sed 's/ *$//'; }
sgr_row() { tm capture-pane -e -p -S $(($1 - 1)) -E $(($1 - 1)) -t "$session"; }
flag() { tm display-message -p -t "$session" "#{$1}"; }
probe_pid() { ps -o pid= --ppid "$(flag pane_pid)" | tr -d ' ' | head -1; }
wait_for() {  # pattern
    n=0
    while ! screen | grep -q "$1"; do
        sleep 0.1
        n=$((n + 1))
        [ "$n" -lt 50 ] || fail "timed out waiting for: $1"
    done
}
restored() {  # what the terminal must be like once the program is gone
    [ "$(flag alternate_on)" = "0" ] || fail "$1: alternate screen left on"
    [ "$(flag mouse_any_flag)" = "0" ] || fail "$1: mouse reporting left on"
    [ "$(flag cursor_flag)" = "1" ] || fail "$1: cursor left hidden"
}

start main 80 25
wait_for "Größe"
top="         ╔═══════════════════╗"
[ "$(row 5)" = "$top" ] || fail "top frame: $(row 5)"
[ "$(row 7)" = "         ║ Größe ☺ ▒         ║" ] || fail "text row: $(row 7)"
[ "$(row 9)" = "         ╚═══════════════════╝" ] || fail "bottom frame: $(row 9)"
[ "$(row 25)" = "$(printf '%079dE' 0 | tr 0 -)" ] || fail "last row: $(row 25)"
[ "$(row 1)" = "" ] || fail "screen scrolled: $(row 1)"
[ "$(flag alternate_on)" = "1" ] || fail "alternate screen not on"
[ "$(flag mouse_sgr_flag)" = "1" ] || fail "SGR mouse reporting not on"
# Bright yellow (93) frame on blue (44), white (97) text, the shadow (attribute 8) dark grey
# (90) on black (40).
sgr_row 5 | grep -q '\[93m.*╔' || fail "frame not bright yellow"
sgr_row 5 | grep -q '\[44m' || fail "frame not on blue"
sgr_row 7 | grep -q '\[97mGröße' || fail "text not white"
sgr_row 7 | grep -q '║.*\[90m.*\[40m' || fail "no shadow beside the window"

tm send-keys -t main S-F1
wait_for "^Taste 212"
tm send-keys -t main C-PgUp
wait_for "^Taste 138"

tm resize-window -t main -x 70 -y 20
wait_for "mindestens 80x25 Zeichen groß sein (jetzt 70x20)"
tm resize-window -t main -x 80 -y 25
wait_for "Größe"
[ "$(row 5)" = "$top" ] || fail "no full redraw after resize"
tm send-keys -t main F1
wait_for "^Taste 187"
tm send-keys -t main Escape
wait_for "^rc=0$"
restored "exit"

start killed 80 25
wait_for "Größe"
kill -TERM "$(probe_pid)"
wait_for "^rc=143$"
restored "SIGTERM"

# A program with an exit handler: a closed window (SIGHUP) and SIGTERM run it, and the
# terminal is put back all the same.
ended=$(mktemp)
for sig in TERM HUP; do
    rm -f "$ended"
    session=handler$sig
    tm new-session -d -x 80 -y 25 -s "$session" \
        "env TERM=xterm-256color PROBE_END_FILE='$ended' '$probe'; echo \"rc=\$?\"; sleep 600" ||
        fail "no session"
    wait_for "Größe"
    kill -$sig "$(probe_pid)"
    code=$([ $sig = TERM ] && echo 143 || echo 129)
    wait_for "^rc=$code$"
    restored "SIG$sig with an exit handler"
    [ "$(cat "$ended" 2>/dev/null)" = "$code" ] || fail "SIG$sig: exit handler did not run"
done
rm -f "$ended"

start small 70 20
wait_for "^rc=2$"
screen | grep -q "probe: Das Terminal muss mindestens 80x25 Zeichen groß sein (jetzt 70x20)." ||
    fail "small terminal: no message"

# Stopped and continued from a job-control shell, as a user does with kill -TSTP and fg.
session=jobs
tm new-session -d -x 80 -y 25 -s jobs \
    "exec env TERM=xterm-256color PS1='sh> ' bash --norc --noprofile -i" || fail "no shell"
wait_for "^sh> "
tm send-keys -t jobs "'$probe'" Enter
wait_for "Größe"
kill -TSTP "$(probe_pid)"
wait_for "^sh> $"
restored "SIGTSTP"
tm send-keys -t jobs "fg" Enter
wait_for "Größe"
[ "$(flag alternate_on)" = "1" ] || fail "terminal not taken back on SIGCONT"
[ "$(row 5)" = "$top" ] || fail "no full redraw after SIGCONT"
tm send-keys -t jobs C-PgDn
wait_for "^Taste 246"
tm send-keys -t jobs Escape
wait_for "^sh> $"
restored "end after fg"
echo "ok"
