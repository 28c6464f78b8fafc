#!/bin/sh
# A C host that attached the terminal front-end gets its terminal back however it ends: tmux
# runs terminal_host in a detached window; while it waits for a key the window must be on the
# alternate screen with the host's line; after the key it ends (destroying the program, ending
# it through DOS first, or leaving with exit() without destroying it), and the window must be
# back on the normal screen with the cursor shown, line wrap on and mouse tracking off. Waiting
# is bounded polling of the window. Exit 77 (skipped) without tmux.
#
#   terminal_restore_test.sh TERMINAL_HOST
set -u
host=$1
tmux_name=restore
. "$(dirname "$0")/../support/tmux_window.sh"

# Polls until COMMAND succeeds; then reports WHAT and fails.
wait_until() {
  what=$1
  shift
  poll "$@" && return 0
  echo "$how: never $what"
  run_tmux capture-pane -p -t restore 2>/dev/null
  exit 1
}
shows() { window_shows restore "$1"; }
flags() { run_tmux display -p -t restore '#{alternate_on} #{cursor_flag} #{wrap_flag} #{mouse_any_flag}'; }
flags_are() { [ "$(flags)" = "$1" ]; }

for how in destroy ended exit; do
  rm -f "$work/status"
  LC_ALL=C.UTF-8 run_tmux new-session -d -s restore -x 100 -y 30 \
    "'$host' $how; echo \$? >'$work/status'; sleep 30"
  wait_until "showed the host's line" shows "the C host has the terminal"
  state=$(flags)
  [ "${state%% *}" = 1 ] || { echo "$how: not on the alternate screen while attached ($state)"; exit 1; }
  run_tmux send-keys -t restore x
  if [ "$how" != exit ]; then
    # The program is destroyed and the host still runs: the destroy gave the terminal back.
    expected="after: $([ "$how" = ended ] && echo 4 || echo 0) key 1 exit code $([ "$how" = ended ] && echo 5 || echo 0)"
    wait_until "printed '$expected'" shows "$expected"
    # alternate screen off, cursor shown, wrap on, no mouse tracking
    wait_until "gave the terminal back (flags: $(flags))" flags_are "0 1 1 0"
    run_tmux send-keys -t restore Enter
  fi
  wait_until "ended" test -s "$work/status"
  [ "$(cat "$work/status")" = "$([ "$how" = exit ] && echo 5 || echo 0)" ] ||
    { echo "$how: the host ended with status $(cat "$work/status")"; exit 1; }
  wait_until "gave the terminal back (flags: $(flags))" flags_are "0 1 1 0"
  run_tmux kill-session -t restore
done
echo "the terminal was given back every time"
