#!/usr/bin/env bash
# Walks the built program's front end on the current X display as a user
# would, with keys and clicks: on a fresh working folder the first-start walk
# takes the driver's name (a profile) and offers German and English; it
# ignores Enter, Esc and Q on its first two steps, four clicks on its
# bottom-right button reach the tips, "GO" opens the entry screen and writes
# the settings files; Esc on the entry screen asks "Exit TVN?" and "yes"
# opens the credits, which Ctrl pauses and Space ends with exit code 0. On
# another fresh folder "exit" on the agreement step leaves for the credits
# and the first start stays to be done.
#   front_end_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
first_start=1
source "$(dirname "$0")/program_test_common.sh"

# Clicks the window $window at the interface point ($1, $2) (-1..1 each way).
click_at() {
  local geometry w h
  geometry=$(xdotool getwindowgeometry --shell "$window")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  local x y
  x=$(awk -v v="$1" -v s="$w" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  y=$(awk -v v="$2" -v s="$h" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
right_button() { click_at 0.9 0.93; }
left_button() { click_at -0.9 0.93; }
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  for k in "$@"; do xdotool key "$k" && sleep 0.3; done
}
count() { grep -c "$1" deb.log 2>/dev/null; }

# Starts the program on the fresh folder and hurries the intro into the walk.
start_walk() {
  TVN_ROOT="$work" ./tvn </dev/null &
  pid=$!
  window=""
  wait_for 600 find_window || fail "no window"
  wait_for 300 logged "end of initialisation" || fail "no start"
  keys Escape
  wait_for 300 logged "[0-9] first start$" || fail "no first-start walk"
}

# One click on the bottom-right button, waiting for the log line $1.
step_forward() {
  local before
  before=$(count "$1")
  for ((try = 0; try < 3; ++try)); do
    right_button
    if wait_for 50 bash -c "(( \$(grep -c '$1' deb.log) > $before ))"; then return 0; fi
  done
  fail "no '$1'"
}

# The process ends by itself with exit code $1.
ends_with() {
  wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
  wait "$pid"
  local code=$?
  ((code == $1)) || fail "exit code $code"
}

start_walk
# The new driver's name: saved as his profile.
click_at -0.05 -0.725
sleep 1
xdotool type --delay 80 "Ann"
keys Return
wait_for 50 test -f data/misc/Ann.ply || fail "the driver's name made no profile"
# The languages of the data folder: German, then back to English.
click_at -0.5 -0.25
wait_for 50 logged "driver: language Deutsch" || fail "no German in the language list"
click_at -0.15 -0.25
wait_for 50 logged "driver: language English" || fail "no English in the language list"
for step in 0 1; do
  keys Return Escape q
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "a key ended the program at step $step"
  (($(count "first start: step") == step)) || fail "a key moved the walk at step $step"
  logged "first start: left" && fail "a key left the walk at step $step"
  step_forward "first start: step $((step + 1))"
done
step_forward "first start: step 3"
step_forward "first start: 5 Tips"
step_forward "entry screen"
logged "first start: done" || fail "the walk did not finish"
grep -q "^Welcome Z 0" cfg.txt || fail "cfg.txt does not record the first start"
for f in data/misc/DEFAULT.con data/misc/cfg.clb data/misc/fkeys.msg; do
  [[ -f "$f" ]] || fail "$f not written"
done

keys Escape
wait_for 50 logged "entry: Exit TVN?" || fail "Esc did not ask to exit"
click_at 0.25 -0.25
wait_for 50 logged "entry: closed, credits" || fail "yes did not open the credits"

# The credits scroll unless Ctrl is held.
shot() { import -window root -crop 1280x400+0+600 png:- 2>/dev/null | md5sum; }
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown ctrl
sleep 1
a=$(shot)
sleep 1
b=$(shot)
xdotool keyup ctrl
sleep 1
c=$(shot)
[[ "$a" == "$b" ]] || fail "the credits moved while Ctrl was held"
[[ "$b" != "$c" ]] || fail "the credits did not move"
keys space
ends_with 0

# Leaving at the agreement: the credits, and the first start is still to come.
rm -rf "$work/data" "$work/cfg.txt" "$work/deb.log"
cp -r "$data" "$work/data"
start_walk
step_forward "first start: step 1"
left_button
wait_for 50 logged "first start: left" || fail "exit at the agreement did not leave"
logged "first start: step 0" && fail "exit went back to the driver step"
sleep 1
keys space
ends_with 0
grep -q "^Welcome Z 1" cfg.txt || fail "cfg.txt lost the pending first start"
exit 0
