#!/usr/bin/env bash
# Runs the built program on the current X display with a race on Dunmere,
# looks at the wing mirror from the driver's seat, then at the player's car on
# its start grid from the follow view: a
# screenshot (Ctrl+S) shows the car (the first of the table, in its red
# default skin) in the middle of the picture, ahead of and below the camera,
# and the road, not the car, beside it.
#   car_drawing_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=UO1/laps=3
status=0
# From the driver's seat the left wing mirror's glass shows the picture
# behind the car (the sky's fog colour at its top), not black.
sleep 2
if screenshot; then
  glass=($(pixel $((width * 9 / 100)) $((height * 645 / 1000))))
  if ((glass[0] + glass[1] + glass[2] < 90)); then
    echo "the mirror glass is dark: ${glass[*]}"
    status=1
  fi
else
  echo "no cockpit screenshot"
  status=1
fi
follow_view_screenshot

red() {
  local got=($(pixel "$1" "$2"))
  ((got[0] >= 60 && got[0] >= 3 * got[1] && got[0] >= 3 * got[2]))
}
w=$((width)) h=$((height))
for y in $((h / 2)) $((h * 9 / 16)); do
  if ! red $((w / 2)) "$y"; then
    echo "no car at ($((w / 2)), $y): $(pixel $((w / 2)) "$y")"
    status=1
  fi
done
for x in $((w / 4)) $((w * 3 / 4)); do
  if red "$x" $((h * 9 / 16)); then
    echo "the car reaches ($x, $((h * 9 / 16))): $(pixel "$x" $((h * 9 / 16)))"
    status=1
  fi
done
exit "$status"
