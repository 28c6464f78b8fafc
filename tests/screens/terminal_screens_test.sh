#!/bin/sh
# The manager in a real terminal, as `./dev run` starts it: tmux runs `doslayer run
# --frontend=terminal` on a fresh copy of the sample board in a detached 100 x 30 window, where
# the manager takes the 28-row mode. The test opens the first area, edits a description
# (pasting 200 characters into it), moves the file to the second area, turns the wheel over
# the list, leaves with Esc and checks that the program ended with status 0, that the
# terminal's settings are as they were before (stty -g before and after), and that the
# changes are in the files. Then a short run is recorded and replayed headless.
# Waiting is bounded polling of the window's contents. Exit 77 (skipped) without tmux.
#
#   terminal_screens_test.sh DOSLAYER MANAGER_FOLDER BOARD
set -u
doslayer=$1 manager=$2 board=$3
tmux_name=screens
. "$(dirname "$0")/../support/tmux_window.sh"

# Waits until the window of SESSION shows TEXT; otherwise fails with what it shows.
wait_in() {
  poll window_shows "$1" "$2" && return 0
  echo "the window never showed: $2"
  run_tmux capture-pane -p -t "$1" 2>/dev/null
  exit 1
}
wait_for() { wait_in screens "$1"; }

# The board as it was, for the recorded run at the end and its replay.
cp -Rp "$board" "$work/record_board"
cp -Rp "$board" "$work/replay_board"

LC_ALL=C.UTF-8 run_tmux new-session -d -s screens -x 100 -y 30 \
  "stty -g >'$work/before'; LC_ALL=C.UTF-8 '$doslayer' run --frontend=terminal --drive=C:'$board' '$manager/screens.lua' 'C:\\BBS\\AREAS.CFG'; echo \$? >'$work/status'; stty -g >'$work/after'"

wait_for "Press any key"
run_tmux send-keys -t screens Enter
wait_for "Disk and file utilities"
# The window has 30 rows: the manager takes the 28-row mode, its status row on line 28.
status_row_on() {
  run_tmux capture-pane -p -t screens 2>/dev/null | sed -n "$1p" | grep -q "F1 Help"
}
poll status_row_on 28 || { echo "the status row is not on line 28:"
  run_tmux capture-pane -p -t screens; exit 1; }
run_tmux send-keys -t screens Enter
wait_for "LISTER 2.1 - a fast text file viewer"
run_tmux send-keys -t screens E
wait_for "Record LISTER.ZIP"
run_tmux send-keys -t screens Enter
wait_for "Ctrl-W saves, Esc cancels   "
run_tmux send-keys -t screens IC
run_tmux send-keys -t screens -l "Top "
wait_for "Top LISTER"
# A paste of 200 characters (40 words of five) in one go, far more than the BIOS's 15 keys:
# every one arrives, in order.
words=$(seq -f 'w%03g' 1 40 | tr '\n' ' ')
run_tmux set-buffer -b pasted "$words"
run_tmux paste-buffer -b pasted -t screens
wait_for "w040"
run_tmux send-keys -t screens C-w
wait_for "Top w001 w002 w003"
run_tmux send-keys -t screens M
wait_for "Move to area"
run_tmux send-keys -t screens Enter
wait_for "to area 2 Games?"
run_tmux send-keys -t screens Enter
wait_for "Moved LISTER.ZIP to area 2 Games."
wait_for "2 files  0 new  1 offline"
# The wheel, as the terminal reports it (SGR: 65 down, 64 up, over the list): a notch down
# goes on to the last file, whose pane says it is offline; a notch up comes back.
run_tmux send-keys -t screens -H 1b 5b 3c 36 35 3b 31 30 3b 35 4d
wait_for "offline: the file is missing"
run_tmux send-keys -t screens -H 1b 5b 3c 36 34 3b 31 30 3b 35 4d
wait_for "SWEEP.ARJ ──"
run_tmux send-keys -t screens Escape
wait_for "Utilities                     2          285"
run_tmux send-keys -t screens Escape
wait_for "Leave the file-area manager?"
run_tmux send-keys -t screens Enter
wait_for "The file-area manager has finished."
run_tmux send-keys -t screens Escape

ended() { [ -s "$work/after" ]; }
poll ended || { echo "the manager did not end"; exit 1; }
status=$(cat "$work/status")
[ "$status" = "0" ] || { echo "the manager ended with status '$status'"; exit 1; }
cmp -s "$work/before" "$work/after" || { echo "the terminal's settings were not restored"; exit 1; }
grep -q "Top w001 w002" "$board/FILES/GAMES/FILES.BBS" || { echo "the edit is not in area 2's list"; exit 1; }
pasted=$(tr -s ' \r\n' '\n\n\n' <"$board/FILES/GAMES/FILES.BBS" | grep -E '^w[0-9]{3}$' | tr '\n' ' ')
[ "$pasted" = "$words" ] || { echo "the pasted words in the list are: $pasted"; exit 1; }
[ -f "$board/FILES/GAMES/LISTER.ZIP" ] || { echo "LISTER.ZIP did not move"; exit 1; }
[ ! -f "$board/FILES/UTIL/LISTER.ZIP" ] || { echo "LISTER.ZIP stayed in area 1"; exit 1; }

# A recorded run (on the machine's clock, which the recording keeps): the area opened and
# left. Replayed headless it must show the same screens, the 28 rows the terminal gave
# (pc.display's answer is in the recording) among them.
LC_ALL=C.UTF-8 run_tmux new-session -d -s recorded -x 100 -y 30 \
  "LC_ALL=C.UTF-8 '$doslayer' run --frontend=terminal --record='$work/manager.recording' --drive=C:'$work/record_board' '$manager/screens.lua' 'C:\\BBS\\AREAS.CFG' --machine-clock; echo \$? >'$work/recorded_status'"
wait_in recorded "Press any key"
run_tmux send-keys -t recorded Enter
wait_in recorded "Disk and file utilities"
run_tmux send-keys -t recorded Enter
wait_in recorded "LISTER 2.1 - a fast text file viewer"
run_tmux send-keys -t recorded Escape
wait_in recorded "Disk and file utilities"
run_tmux send-keys -t recorded Escape
wait_in recorded "Leave the file-area manager?"
run_tmux send-keys -t recorded Enter
wait_in recorded "The file-area manager has finished."
run_tmux send-keys -t recorded Escape
recorded() { [ -s "$work/recorded_status" ]; }
poll recorded || { echo "the recorded manager did not end"; exit 1; }
grep -q " display 100 30$" "$work/manager.recording" ||
  { echo "the recording has no display answer"; exit 1; }
if ! "$doslayer" run --replay="$work/manager.recording" --drive=C:"$work/replay_board" \
    "$manager/screens.lua" 'C:\BBS\AREAS.CFG' --machine-clock >"$work/replay" 2>&1 ||
   ! grep -q "screens as recorded, no difference" "$work/replay"; then
  echo "the headless replay of the recorded run differs:"
  cat "$work/replay"
  exit 1
fi
echo "the manager ran in the terminal, its changes are in the files, the terminal is restored,"
echo "and a recorded run replayed headless with no difference"
