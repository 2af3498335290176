#!/usr/bin/env bash
# Runs the built program on the current X display with a race named on the
# command line: without any input the race starts once the program has
# started (how soon is measured by the startup benchmark) and the race view
# shows Dunmere from the player's car on its start grid. In the follow view
# (behind the car) a screenshot (Ctrl+S) is taken and a few pixels are
# compared with what the light scheme gives: the sky texture above the
# horizon, the grass of the ground beyond the run-off, and the grey road
# below.
#   race_view_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=UO1/laps=3
# The race starts in the driver's view; the follow view shows the scene from
# behind and above the car.
follow_view_screenshot

status=0
# Each channel of the pixel within [low - slack, high + slack].
check() {
  local name="$1" x="$2" y="$3" slack="$4"
  shift 4
  local got=($(pixel "$x" "$y"))
  for k in 0 1 2; do
    local low="${1}" high="${2}"
    shift 2
    if ((got[k] < low - slack || got[k] > high + slack)); then
      echo "$name at ($x, $y): ${got[*]}, channel $k not within $low..$high"
      status=1
    fi
  done
}
w=$((width)) h=$((height))
# Scheme 1 of Dunmere: the clear sky's texture runs from the zenith
# (60, 110, 200) to the horizon (170, 195, 230). Beyond the run-off to the
# left the grass of the ground reaches to the horizon.
check "sky" $((w / 2)) $((h / 16)) 10 60 170 110 195 200 230
check "grass beyond the run-off" $((w / 32)) $((h * 27 / 64)) 0 15 90 45 120 10 80
# The road (texture 110, 110, 115 with grain) under the scheme's light: grey,
# darker than the fog.
check "road" $((w / 2)) $((h * 15 / 16)) 0 30 140 30 140 30 140
road=($(pixel $((w / 2)) $((h * 15 / 16))))
if ((road[0] - road[2] > 15 || road[2] - road[0] > 15)); then
  echo "road at the bottom is not grey: ${road[*]}"
  status=1
fi
if grep -q "MAX MESHES" deb.log; then
  echo "mesh generation ran out of meshes"
  status=1
fi
exit "$status"
