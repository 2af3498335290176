#!/usr/bin/env bash
# Runs the built program on the current X display with a one-lap race on the
# generated drag strip of Pellard (/track=IJ3/laps=1): the player's car waits
# on the grid through the start lights (an 8 s countdown: green at race step
# 800), then first gear (S) and the held throttle (the left mouse button, the
# pointer in the middle of the window) drive it off the grid. Escape opens the
# Escape Menu, whose Shift+X asks for the end of the race, which the session
# carries out; the log must show the
# car's way along the strip and the race view closing, and the program must
# then end cleanly (under the sanitizer a leak fails its exit).
#   race_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_to_green /track=IJ3/laps=1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
xdotool keydown s && sleep 0.3 && xdotool keyup s
xdotool mousedown 1
sleep 3
xdotool mouseup 1
# The Escape Menu's "end race" ends it.
end_race "Exit : delete" || fail "the race did not end"
along="$(sed -n 's/.*Exit : own car 0 laps, \([0-9]*\) m along the path.*/\1/p' deb.log | head -1)"
stop_program "$pid"
code=$?
if ((code != 0)); then
  echo "the program ended with $code"
  exit 1
fi
# The grid's front row stands 56 m along the strip.
echo "the car ended $along m along the strip"
if [[ -z "$along" ]] || ((along < 66)); then
  echo "the car did not drive off the grid"
  exit 1
fi
