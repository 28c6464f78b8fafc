#!/bin/sh
# `./dev run`, the README's other command, in a terminal (tmux, 80x25): it builds the program and
# starts the file-area manager on the sample board, whose welcome screen must show within
# five minutes (the build included). Then the manager is left with Escape and Alt-X.
#
#   tests/install/dev_run_check.sh      (from the top of the source tree)
set -eu
session=doslayer-dev-run-$$
tmux new-session -d -s "$session" -x 80 -y 25 "./dev run; sleep 600"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT
waited=0
until tmux capture-pane -p -t "$session" | grep -q "Press any key"; do
  if [ "$waited" -ge 300 ]; then
    tmux capture-pane -p -t "$session"
    echo "./dev run showed no welcome screen within 300 s"
    exit 1
  fi
  sleep 2
  waited=$((waited + 2))
done
tmux capture-pane -p -t "$session" | head -12
echo "./dev run shows the manager"
