#!/usr/bin/env bash
# Runs the built program on the current X display with a race of twenty cars
# on Dunmere: the race is paused on its grid and seen from the helicopter
# view over the player's car; the chat line's "/ai" command then fills the
# grid with nineteen computer drivers. A second screenshot from the same view
# must hold the nineteen new cars: at least 19 x 250 more pixels in the
# cars' red than the first (the road's red kerbs are in both).
#   car_grid_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

printf 'Cars In Race 20\n' >>cfg.txt
start_race_view /track=UO1/laps=3

# Types a chat line command.
command_line() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key t && sleep 0.3
  xdotool type --delay 30 "$1" && xdotool key Return
}

# The number of pixels of the screenshot in the cars' red.
red_pixels() {
  od -An -tu1 -v -j54 "$file" | awk -v w="$width" '
    { for (i = 1; i <= NF; ++i) bytes[n++] = $i }
    END {
      stride = int((w * 3 + 3) / 4) * 4
      count = 0
      for (row = 0; row * stride < n; ++row)
        for (x = 0; x < w; ++x) {
          p = row * stride + x * 3
          b = bytes[p]; g = bytes[p + 1]; r = bytes[p + 2]
          if (r >= 60 && r >= 3 * g && r >= 3 * b) ++count
        }
      print count
    }'
}

xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key p
sleep 0.5
command_line "/view heli"
sleep 2
screenshot || fail "no screenshot of the player's car alone"
alone=$(red_pixels)
joined() { [[ "$(grep -c "Game : computer driver .* joins" deb.log 2>/dev/null)" -ge "$1" ]]; }
for n in $(seq 1 19); do
  for ((try = 0; try < 5; ++try)); do
    command_line "/ai"
    if wait_for 30 joined "$n"; then break; fi
  done
  joined "$n" || fail "computer driver $n was not added"
done
sleep 2
screenshot || fail "no screenshot of the full grid"
full=$(red_pixels)
stop_program "$pid"
echo "red pixels: $alone with the player's car alone, $full with twenty cars"
if ((full - alone < 19 * 250)); then
  echo "the nineteen cars added are not in the picture"
  exit 1
fi
exit 0
