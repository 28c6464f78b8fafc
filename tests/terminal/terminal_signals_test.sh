#!/bin/sh
# The terminal front-end under signals, in a real terminal: tmux runs doslayer in a detached
# window and the test looks at the window's modes through tmux (alternate screen, mouse
# reporting, cursor) and at the terminal's settings through stty.
#  - every signal whose default action ends the process gives the terminal back (normal
#    screen, mouse reporting off, cursor shown, cooked mode), and the process ends by it;
#  - three Ctrl-C end a pure-Lua endless loop;
#  - three Ctrl-Z, and SIGTSTP, stop the program with the terminal given back; fg takes it
#    over again and the whole screen is drawn again;
#  - what the script prints while its screen is shown appears only after the screen is given
#    back.
# Waiting is bounded polling. Exit 77 (skipped) without tmux or bash.
#
#   terminal_signals_test.sh DOSLAYER PROGRAM.lua
set -u
doslayer=$1 program=$2
command -v bash >/dev/null 2>&1 || { echo "bash is not installed: skipped"; exit 77; }
tmux_name=signals
. "$(dirname "$0")/../support/tmux_window.sh"

# A session that stays, so that the server does not exit (and race a new one) when a test's
# session is closed.
run_tmux new-session -d -s keep -x 80 -y 24 "cat"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

shows() { window_shows test "$1"; }
exists() { [ -s "$1" ]; }
modes() { run_tmux display -p -t test '#{alternate_on} #{mouse_any_flag} #{cursor_flag}'; }

# The modes of a given-back terminal: normal screen, no mouse reporting, cursor shown.
expect_given_back() {
  actual=$(modes)
  [ "$actual" = "0 0 1" ] || fail "$1: the terminal's modes are '$actual' (alternate mouse cursor)"
}
expect_cooked() {
  for setting in icanon echo isig; do
    grep -Eq "(^| )$setting( |$)" "$work/stty" || fail "$1: the terminal is not in cooked mode ($setting off)"
  done
}

# Starts the program (with ARGUMENTS) in a new window under sh; when it ends, its status and
# the terminal's settings are written and the window stays open.
start() {
  rm -f "$work/pid" "$work/status" "$work/stty"
  run_tmux kill-session -t test >/dev/null 2>&1
  run_tmux new-session -d -s test -x 90 -y 30 \
    "sh -c 'echo \$\$ >$work/pid; exec \"$doslayer\" run --frontend=terminal \"$program\" $*'; echo \$? >$work/status; stty -a >$work/stty; exec cat"
  poll shows "SIGNAL TEST READY" || { fail "the program never showed its screen"; return 1; }
  [ "$(modes | cut -d' ' -f1-2)" = "1 1" ] || fail "the program did not take the terminal over"
}

# Every signal whose default action ends the process.
for signal in USR1:10 USR2:12 ALRM:14 PIPE:13 VTALRM:26 XCPU:24 PROF:27 TERM:15 HUP:1 \
              RTMIN:34 RTMAX:64; do
  name=${signal%:*} number=${signal#*:}
  start || continue
  kill -s "$name" "$(cat "$work/pid")"
  if ! poll exists "$work/stty"; then
    fail "SIG$name: the program did not end"
    continue
  fi
  status=$(cat "$work/status")
  [ "$status" = "$((128 + number))" ] || fail "SIG$name: the program ended with status $status"
  expect_given_back "SIG$name"
  expect_cooked "SIG$name"
done

# Three Ctrl-C leave a loop that never calls into the host.
start spin
poll shows "SPINNING" || fail "the spinning program never showed its screen"
run_tmux send-keys -t test C-c C-c C-c
if poll exists "$work/stty"; then
  status=$(cat "$work/status")
  [ "$status" = "130" ] || fail "three Ctrl-C: the program ended with status $status"
  expect_given_back "three Ctrl-C"
  expect_cooked "three Ctrl-C"
else
  fail "three Ctrl-C did not end the endless loop"
  kill -s KILL "$(cat "$work/pid")" 2>/dev/null
fi

# Stop and continue under a shell with job control.
run_tmux kill-session -t test >/dev/null 2>&1
rm -f "$work/status" "$work/shell"
run_tmux new-session -d -s test -x 90 -y 30 "bash --norc --noprofile -i"
run_tmux send-keys -t test -l "echo \$\$ >$work/shell; \"$doslayer\" run --frontend=terminal \"$program\""
run_tmux send-keys -t test Enter
poll shows "SIGNAL TEST READY" || fail "the program never showed its screen under bash"
pid=$(pgrep -P "$(cat "$work/shell")")
run_tmux send-keys -t test x
poll shows "KEY 120" || fail "the program did not take a key"
shows "HELD OUTPUT LINE" && fail "the script's output landed on the emulated screen"
stopped() { ps -o stat= -p "$pid" | grep -q '^T'; }
stop_and_continue() {
  poll stopped || { fail "$1: the program did not stop"; return; }
  expect_given_back "$1"
  run_tmux send-keys -t test fg Enter
  poll shows "SIGNAL TEST READY" || fail "$1: the screen was not drawn again after fg"
  shows "KEY " || fail "$1: the screen drawn again lacks a line"
  [ "$(modes | cut -d' ' -f1-2)" = "1 1" ] || fail "$1: fg did not take the terminal over again"
  run_tmux send-keys -t test y
  poll shows "KEY 121" || fail "$1: the program takes no keys after fg"
  run_tmux send-keys -t test x
  poll shows "KEY 120" || fail "$1: the program takes no keys after fg"
}
run_tmux send-keys -t test C-z C-z C-z
stop_and_continue "three Ctrl-Z"
kill -s TSTP "$pid"
stop_and_continue "SIGTSTP"
run_tmux send-keys -t test Escape
gone() { ! kill -0 "$pid" 2>/dev/null; }
poll gone || fail "the program did not end with Esc after the stops"
# The status of the last fg is the program's.
run_tmux send-keys -t test -l "echo \$? >$work/status"
run_tmux send-keys -t test Enter
poll exists "$work/status" || fail "the shell did not take the terminal back"
shows "HELD OUTPUT LINE" || fail "the script's printed output was not written after the screen"
shows "HELD ERROR LINE" || fail "the script's standard error was not written after the screen"
[ "$(cat "$work/status" 2>/dev/null)" = "0" ] || fail "the program ended with status $(cat "$work/status" 2>/dev/null)"

[ $failures -eq 0 ] || exit 1
echo "the terminal was given back for every signal, and taken over again after each stop"
