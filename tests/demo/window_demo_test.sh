#!/bin/sh
# The demo in a window: Xvfb gives a private display, `doslayer run --frontend=window` shows the
# demo there and xdotool types into it as a keyboard would. The test waits for the window,
# continues from the introduction with Enter, waits until the window shows another picture
# (the main menu), leaves with Esc twice and checks that the program ended with status 0 on
# the goodbye screen. Waiting is bounded polling. Exit 77 (skipped) without Xvfb or xdotool.
#
#   window_demo_test.sh DOSLAYER DEMO_FOLDER FILES_FOLDER
set -u
doslayer=$1 demo=$2 files=$3
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
server=""
program=""
finish() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Polls COMMAND until it succeeds, at most 200 times 50 ms.
wait_until() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -ge 200 ] && return 1
    sleep 0.05
  done
}

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
wait_until test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# Leak checking is off for the program: SDL's X libraries are loaded and unloaded at run time.
ASAN_OPTIONS=detect_leaks=0 DOSLAYER_WINDOW_SCALE=1 "$doslayer" run --frontend=window --sound=off \
  --drive=D:"$files" --screenshot="$work/end.txt" "$demo/main.lua" >"$work/out" 2>"$work/err" &
program=$!

find_window() { window=$(xdotool search --name '^doslayer$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || { echo "the window never appeared"; cat "$work/err"; exit 1; }
xdotool windowfocus "$window"

# The introduction, drawn: the window's picture stays the same between two reads.
same_picture() {
  xwd -silent -id "$window" >"$work/now.xwd" 2>/dev/null || return 1
  if [ -f "$work/before.xwd" ] && cmp -s "$work/now.xwd" "$work/before.xwd"; then return 0; fi
  mv "$work/now.xwd" "$work/before.xwd"
  return 1
}
wait_until same_picture || { echo "the introduction never settled"; exit 1; }
cp "$work/before.xwd" "$work/intro.xwd"

xdotool key Return
changed() {
  xwd -silent -id "$window" >"$work/now.xwd" 2>/dev/null && ! cmp -s "$work/now.xwd" "$work/intro.xwd"
}
wait_until changed || { echo "Enter did not leave the introduction"; exit 1; }

xdotool key Escape
xdotool key Escape
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_until ended || { echo "the demo did not end"; exit 1; }
wait "$program"
status=$?
program=""
if [ "$status" != "0" ]; then
  echo "the demo ended with status $status"
  cat "$work/err"
  exit 1
fi
grep -qF "doslayer has finished." "$work/end.txt" || { echo "the last screen:"; cat "$work/end.txt"; exit 1; }
echo "the demo ran in a window and ended with status 0"
