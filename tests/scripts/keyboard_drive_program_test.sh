#!/usr/bin/env bash
# A keyboard-only player on the generated drag strip of Pellard
# (/track=IJ3/laps=1) with keyboard steering chosen and the built-in keys:
# after the start lights, first gear (S) and the held Up arrow drive the car
# off the grid with the mouse left alone, Left and Right steer it; the
# Escape Menu's Shift+X ends the race and the log shows how far the car came.
#   keyboard_drive_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
printf 'Steer KB 1\n' >>cfg.txt

start_race_to_green /track=IJ3/laps=1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null
# The pointer at the window's edge: mouse steering would turn hard.
xdotool mousemove --window "$window" 1 $((HEIGHT / 2))
xdotool keydown s && sleep 0.3 && xdotool keyup s
xdotool keydown Up
sleep 1
xdotool key Left Right
sleep 2
xdotool keyup Up
end_race "Exit : delete" || fail "the race did not end"
along="$(sed -n 's/.*Exit : own car 0 laps, \([0-9]*\) m along the path.*/\1/p' deb.log | head -1)"
stop_program "$pid" || fail "the program did not end cleanly"
# The grid's front row stands 56 m along the strip.
echo "the car ended $along m along the strip"
if [[ -z "$along" ]] || ((along < 66)); then
  echo "the arrow keys did not drive the car off the grid"
  exit 1
fi
grep -q "^Steer KB 1" cfg.txt || fail "cfg.txt lost the keyboard steering"
exit 0
