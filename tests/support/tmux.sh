# Shared by the tests that run a program in a real terminal: a private tmux server that goes
# away with the test, and waiting for text to appear in a pane. Source it, then call
# tmux_server NAME.
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

tmux_server() {  # a name for the socket
    sock="$1-$$"
    trap 'tm kill-server >/dev/null 2>&1; [ -n "${scratch:-}" ] && rm -rf "$scratch"' EXIT INT TERM
}
tm() { tmux -L "$sock" "$@"; }

wait_for() {  # pattern, tenths of a second, session (default t)
    n=0
    while [ "$n" -lt "$2" ]; do
        if tm capture-pane -p -t "${3:-t}" | grep -q "$1"; then return 0; fi
        sleep 0.1
        n=$((n + 1))
    done
    echo "timed out waiting for: $1"
    tm capture-pane -p -t "${3:-t}"
    return 1
}
