#!/bin/sh
# Settings survive an end by signal: KOLLIX /S in a real terminal, F7 (subdirectories on),
# then SIGTERM, and in a second run the terminal window closed (SIGHUP). Both times the exit
# routine writes KOLLIX.CNF with the changed setting and leaves no temporary file behind: with
# /NOXMS the DOS screen lies in DOSSCR.GEN, and a KOLLIX.SEL planted while it runs must go.
set -u
kollix_folder=$1
. "$(dirname "$0")/../support/tmux.sh"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
scratch=$(mktemp -d)
tmux_server kollix-signal
mkdir -p "$scratch/prog" "$scratch/work"
cp -r "$kollix_folder"/. "$scratch/prog/"
# A temporary folder of this test's own, with an 8.3 name so the profile can give its DOS path.
tmpdir=/tmp/kxs$$
mkdir -p "$tmpdir"
trap 'rm -rf "$tmpdir"' EXIT
dostmp=$(printf 'C:%s' "$tmpdir" | tr '/' '\\' | tr 'a-z' 'A-Z')
printf '[env]\nTMPARC = %s\n' "$dostmp" > "$scratch/pc.ini"

start() {  # session name
    tm -f /dev/null new-session -d -x 80 -y 25 -s "$1" \
        "cd '$scratch/work' && exec env TERM=xterm-256color KOLLIX_MACHINE='$scratch/pc.ini' XDG_CONFIG_HOME='$scratch/config' XDG_STATE_HOME='$scratch/state' '$scratch/prog/KOLLIX.EXE' /S /NOXMS" || exit 1
    wait_for "F10: Ende" 100 "$1" || exit 1
    tm send-keys -t "$1" F7
    sleep 0.5
    [ -f "$tmpdir/DOSSCR.GEN" ] || { echo "no DOSSCR.GEN while running"; exit 1; }
    echo x > "$tmpdir/KOLLIX.SEL"
}
cleaned() {  # what for
    n=0
    while [ "$n" -lt 50 ]; do
        [ ! -e "$tmpdir/DOSSCR.GEN" ] && [ ! -e "$tmpdir/KOLLIX.SEL" ] && return 0
        sleep 0.1
        n=$((n + 1))
    done
    echo "temporary files left after $1:"; ls -la "$tmpdir"
    exit 1
}
saved() {  # what for
    n=0
    while [ "$n" -lt 50 ]; do
        grep -q "UNTERVERZEICHNISSE=EIN" "$scratch/prog/KOLLIX.CNF" 2>/dev/null && return 0
        sleep 0.1
        n=$((n + 1))
    done
    echo "no KOLLIX.CNF written after $1"
    exit 1
}

start term
pid=$(tm list-panes -t term -F '#{pane_pid}')
kill -TERM "$pid"
saved SIGTERM
cleaned SIGTERM

rm -f "$scratch/prog/KOLLIX.CNF"
start hup
tm kill-session -t hup
saved SIGHUP
cleaned SIGHUP
echo ok
