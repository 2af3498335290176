#!/usr/bin/env bash
# Runs the built program on the current X display with a five-lap race on the
# grand prix circuit of Harnwick (/track=HY1/laps=5), whose pit lane runs on
# the infield beside the start straight behind a paved run-off. The player's
# car leaves the grid at full throttle (first gear with S, the left mouse
# button held, the pointer in the middle of the window), is steered to the
# right for a moment and runs at an angle across the pit lane, far above its
# speed limit. The message lines (a second log) must then show the
# drive-through penalty the race gives the driver for it (a stop-go when
# the car was more than 20 km/h too fast).
#   pit_lane_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_to_green /track=HY1/laps=5
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null
# The message lines go to a second log from now on.
xdotool key t && sleep 0.5
xdotool type --delay 50 "/log messages.log" && xdotool key Return
wait_for 50 test -f messages.log || fail "no second log"
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
xdotool keydown s && sleep 0.3 && xdotool keyup s
xdotool mousedown 1
sleep 6
xdotool mousemove --window "$window" $((WIDTH / 2 + 40)) $((HEIGHT / 2))
sleep 0.5
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
penalised() { grep -aq "DRIVE-THROUGH PENALTY\|STOP-GO PENALTY" messages.log 2>/dev/null; }
wait_for 100 penalised
found=$?
xdotool mouseup 1
((found == 0)) || { cat messages.log; fail "no penalty for speeding in the pit lane"; }
grep -a "PENALTY" messages.log
stop_program "$pid"
code=$?
if ((code != 0)); then
  echo "the program ended with $code"
  exit 1
fi
