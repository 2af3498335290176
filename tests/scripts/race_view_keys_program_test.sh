#!/usr/bin/env bash
# Runs the built program on the current X display with a race on Dunmere and
# drives its view keys. The race starts in the driver's view (sky at the top
# of the picture); V three times goes on through the custom and follow views
# to the heli view, which looks down on the ground; Shift+V three times comes
# back to the driver's view. Shift+M then steps the mirror to the virtual
# mirror: at the top middle of the picture, where the sky was, the mirror
# shows the road behind the car in a black frame. F12 then opens the pit
# instructions panel at the top right.
#   race_view_keys_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=UO1/laps=3
sleep 1

status=0
# The blue of the sky: blue well above red.
is_sky() {
  local got=($(pixel "$1" "$2"))
  ((got[2] > 150 && got[2] - got[0] > 40))
}
# Grey road or green grass: no strong blue cast.
is_ground() {
  local got=($(pixel "$1" "$2"))
  ((got[2] - got[0] < 30 && got[0] < 200))
}
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
  sleep 1
}
look() {
  if ! screenshot; then
    echo "no screenshot $1"
    status=1
    return 1
  fi
}

if look "in the driver's view"; then
  is_sky $((width / 2)) $((height / 16)) || { echo "no sky above the driver's view"; status=1; }
fi
keys v v v
if look "in the heli view"; then
  is_ground $((width / 2)) $((height / 16)) ||
    { echo "the heli view does not look down: $(pixel $((width / 2)) $((height / 16)))"; status=1; }
fi
keys shift+v shift+v shift+v
if look "back in the driver's view"; then
  is_sky $((width / 2)) $((height / 16)) || { echo "not back in the driver's view"; status=1; }
fi
keys shift+m
if look "with the virtual mirror"; then
  # The mirror spans the middle 30 % of the width near the top; its lower
  # part holds the road behind the car.
  is_ground $((width / 2)) $((height * 23 / 200)) ||
    { echo "no road in the mirror: $(pixel $((width / 2)) $((height * 23 / 200)))"; status=1; }
  is_sky $((width / 5)) $((height / 10)) || { echo "the mirror is too wide"; status=1; }
fi
keys F12
if look "with the pit instructions"; then
  # The panel darkens the sky at the top right; beside it the sky is as bright.
  panel=($(pixel $((width * 965 / 1000)) $((height * 3 / 10))))
  beside=($(pixel $((width * 69 / 100)) $((height * 3 / 10))))
  ((panel[2] * 100 < beside[2] * 85)) ||
    { echo "no pit panel: ${panel[*]} beside ${beside[*]}"; status=1; }
fi
stop_program "$pid" || status=1
exit "$status"
