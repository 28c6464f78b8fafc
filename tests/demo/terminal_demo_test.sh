#!/bin/sh
# The demo in a real terminal: tmux runs `doslayer run --frontend=terminal` in a detached
# 100 x 30 window; the test waits for the introduction screen, compares some of its lines,
# goes on to the main menu, opens the help viewer and pages in it, leaves with Esc and checks
# that the program ended with status 0. The run is recorded (--record), and the recording is
# then replayed headless (--replay) on a copy of the file area as it was at the start: it must
# show the same screen at every point where the live run waited for input.
# Waiting is bounded polling of the window's contents. Exit 77 (skipped) without tmux.
#
#   terminal_demo_test.sh DOSLAYER DEMO_FOLDER FILES_FOLDER
set -u
doslayer=$1 demo=$2 files=$3
tmux_name=demo
. "$(dirname "$0")/../support/tmux_window.sh"

# Waits until the window shows TEXT; otherwise fails with what it shows.
wait_for() {
  poll window_shows demo "$1" && return 0
  echo "the window never showed: $1"
  run_tmux capture-pane -p -t demo 2>/dev/null
  exit 1
}

# Waits until line NUMBER (from 1) of the window, cut to 80 columns, reads TEXT: a screen that
# is still being drawn may be presented half done, so one capture is not enough.
line_is() {
  actual=$(run_tmux capture-pane -p -t demo 2>/dev/null | sed -n "$1p" |
    LC_ALL=C.UTF-8 sed -e "s/^\\(.\\{80\\}\\).*/\\1/" -e "s/ *$//")
  [ "$actual" = "$2" ]
}
expect_line() {
  poll line_is "$1" "$2" && return 0
  echo "line $1 differs:"
  echo "  expected: $2"
  echo "  actual:   $actual"
  exit 1
}

cp -Rp "$files" "$work/replay_files"
cp -Rp "$files" "$work/replay_files_again"
LC_ALL=C.UTF-8 run_tmux new-session -d -s demo -x 100 -y 30 \
  "LC_ALL=C.UTF-8 '$doslayer' run --frontend=terminal --record='$work/demo.recording' --drive=D:'$files' '$demo/main.lua'; echo \$? >'$work/status'"

wait_for "Press any key"
expect_line 1 "╔══════════════════════════════╡ welcome ╞═════════════════════════════════════╗"
expect_line 9 "║          the native extension layer of a text-mode DOS application,          ║"
expect_line 22 "║                                Press any key                                 ║"
expect_line 25 " doslayer 0.1   C++20 · Lua 5.4 · 80x25 colour                any key continues"

run_tmux send-keys -t demo Enter
wait_for "Main menu"
expect_line 7 "░░░░░░░░░░░░░░░░║             ►   Box gallery    ◄▄            ║░░░░░░░░░░░░░░░░"
expect_line 10 "░░░░░░░░░░░░░░░░║             <   Help viewer    >▄            ║░░░░░░░░░░░░░░░░"

run_tmux send-keys -t demo Down Enter
wait_for "lines 1-"
run_tmux send-keys -t demo PageDown
wait_for "lines 20-"
run_tmux send-keys -t demo Escape
wait_for "Main menu"
run_tmux send-keys -t demo Escape
wait_for "doslayer has finished."
run_tmux send-keys -t demo Escape

# The session ends with the program.
session_gone() { ! run_tmux has-session -t demo 2>/dev/null; }
poll session_gone || { echo "the demo did not end"; exit 1; }
status=$(cat "$work/status" 2>/dev/null)
if [ "$status" != "0" ]; then
  echo "the demo ended with status '$status'"
  exit 1
fi
if ! "$doslayer" run --replay="$work/demo.recording" --drive=D:"$work/replay_files" \
    "$demo/main.lua" >"$work/replay" 2>&1; then
  echo "the headless replay of the recorded run failed:"
  cat "$work/replay"
  exit 1
fi
if ! grep -q "screens as recorded, no difference" "$work/replay"; then
  echo "the headless replay did not compare the screens:"
  cat "$work/replay"
  exit 1
fi
# A recording whose second screen was something else: the replay names that point.
awk '/ screen / && ++n == 2 { $3 = "0000000000000000" } { print }' "$work/demo.recording" \
  >"$work/altered.recording"
rm -rf "$work/replay_files" && cp -Rp "$work/replay_files_again" "$work/replay_files" 2>/dev/null
if "$doslayer" run --replay="$work/altered.recording" --drive=D:"$work/replay_files" \
    "$demo/main.lua" >"$work/altered" 2>&1; then
  echo "the replay of an altered recording did not fail"
  exit 1
fi
if ! grep -q "the first difference is at .* line [0-9]*): the screen differs (recorded 0000000000000000" "$work/altered"; then
  echo "the replay of an altered recording did not name the difference:"
  cat "$work/altered"
  exit 1
fi
echo "the demo ran in the terminal, ended with status 0 and replayed headless with no difference"
