#!/usr/bin/env bash
# A keyboard-only player drives a lap of the generated drag strip of Pellard
# (/track=IJ3/laps=1) with keyboard steering chosen and the built-in keys:
# after the start lights, first gear (S) and the held Up arrow drive the car
# off the grid with the mouse left alone, S changes up to second gear, and
# the log shows the lap done; the Escape Menu's Shift+X then ends the race.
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
sleep 4
xdotool key s
wait_for 2400 logged "Race : .* lap 1, "
xdotool keyup Up
lap="$(grep -o "Race : .* lap 1, .*" deb.log | head -1)"
end_race "Exit : delete" || fail "the race did not end"
along="$(sed -n 's/.*Exit : own car [0-9]* laps, \([0-9]*\) m along the path.*/\1/p' deb.log | head -1)"
stop_program "$pid" || fail "the program did not end cleanly"
echo "the car ended $along m along the strip: ${lap:-no lap}"
[[ -n "$lap" ]] || fail "the arrow keys did not drive the car through the lap"
grep -q "^Steer KB 1" cfg.txt || fail "cfg.txt lost the keyboard steering"
exit 0
