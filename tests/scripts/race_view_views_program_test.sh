#!/usr/bin/env bash
# Runs the built program on the current X display with a race on Dunmere,
# where the driving keys X and Q leave the race view open, and looks at
# screenshots (Ctrl+S): with the chat line open the scene is still drawn
# behind it (sky above, the car's bonnet below); after "/view driver" and
# after "/view custom" the view is from the driver's eye along the car: from
# the seat the red of the first car's default skin below (the dashboard's
# hood), in the custom view (its default "Draw : wheels") no body but the
# black front tyres at the lower left and right; the grey road ahead and
# the sky at the top.
#   race_view_views_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=UO1/laps=3
sleep 1
# Shift down (X) and the handbrake (Q) are driving keys: they leave the view
# open (only Escape closes it).
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key x q

status=0
# Scheme 1 of Dunmere: the clear sky's texture runs from (60, 110, 200) at the
# zenith to (170, 195, 230) at the horizon.
sky() {
  local got=($(pixel "$1" "$2"))
  if ((got[0] < 50 || got[0] > 180 || got[2] < 190 || got[2] > 240)); then
    echo "$3: no sky at ($1, $2) but ${got[*]}"
    status=1
  fi
}
# The road: grey (texture 110, 110, 115 with grain under the scheme's light),
# darker than the fog (190, 200, 215) that shows where no ground is.
road() {
  local got=($(pixel "$1" "$2"))
  local k
  for k in 0 1 2; do
    if ((got[k] < 30 || got[k] > 140)); then
      echo "$3: no road at ($1, $2) but ${got[*]}"
      status=1
      return
    fi
  done
  if ((got[0] - got[2] > 15 || got[2] - got[0] > 15)); then
    echo "$3: the road at ($1, $2) is not grey: ${got[*]}"
    status=1
  fi
}
# The player's car, the first of the table, in its red default skin.
bonnet() {
  local got=($(pixel "$1" "$2"))
  if ((got[0] < 60 || got[0] < 3 * got[1] || got[0] < 3 * got[2])); then
    echo "$3: no red bonnet at ($1, $2) but ${got[*]}"
    status=1
  fi
}

# A front tyre, black, in the custom view's default drawing.
tyre() {
  local got=($(pixel "$1" "$2"))
  if ((got[0] > 45 || got[1] > 45 || got[2] > 45)); then
    echo "$3: no tyre at ($1, $2) but ${got[*]}"
    status=1
  fi
}

# Typed into the chat line: the scene stays behind the open box.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key t && sleep 0.5
xdotool type --delay 50 "/view driver"
if screenshot; then
  sky $((width / 2)) $((height / 16)) "behind the chat line"
  bonnet $((width / 2)) $((height * 15 / 16)) "behind the chat line"
else
  echo "no screenshot with the chat line open"
  status=1
fi
xdotool key Return

for view in driver custom; do
  if [[ "$view" != driver ]]; then
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key t && sleep 0.5
    xdotool type --delay 50 "/view $view" && xdotool key Return
  fi
  sleep 1
  if ! screenshot; then
    echo "no screenshot in the $view view"
    status=1
    continue
  fi
  # The custom view's virtual mirror covers the top middle: the sky is
  # looked for beside it.
  sky $((width / 5)) $((height / 8)) "$view view"
  if [[ "$view" == driver ]]; then
    # From the seat the dashboard's hood, red with the body, rises under the
    # road ahead; the clock's face below it is black.
    bonnet $((width / 2)) $((height * 5 / 8)) "$view view"
    road $((width / 2)) $((height * 9 / 16)) "$view view"
  else
    tyre $((width * 3 / 20)) $((height * 9 / 10)) "$view view"
    tyre $((width * 17 / 20)) $((height * 9 / 10)) "$view view"
    road $((width / 2)) $((height * 7 / 8)) "$view view"
    road $((width / 2)) $((height * 5 / 8)) "$view view"
  fi
done
if grep -q "Exit : clean up" deb.log; then
  echo "the view closed before the program"
  status=1
fi
stop_program "$pid" || status=1
exit "$status"
