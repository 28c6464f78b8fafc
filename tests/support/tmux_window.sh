# What the tests that run a program in a real terminal share: tmux runs it in a detached
# window of a private server, and the test looks at the window. Source this file after setting
# tmux_name (a word naming the test's server):
#
#   tmux_name=demo
#   . "$(dirname "$0")/../support/tmux_window.sh"
#
# It ends the test as skipped (exit 77) when tmux is missing, makes a scratch folder $work,
# and removes both the server and the folder when the test ends. Waiting is bounded polling;
# nothing here sleeps for a fixed time to let something happen.

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
socket="doslayer-$tmux_name-$$"
run_tmux() { tmux -L "$socket" -f /dev/null "$@"; }
finish() {
  run_tmux kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT

# poll COMMAND...: true as soon as COMMAND succeeds, trying 400 times 25 ms apart (10 s);
# false when it never does.
poll() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -ge 400 ] && return 1
    sleep 0.025
  done
}

# window_shows SESSION TEXT: the window's contents contain TEXT.
window_shows() { run_tmux capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }
