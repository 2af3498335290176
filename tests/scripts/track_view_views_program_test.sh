#!/usr/bin/env bash
# Runs the built program on the current X display on the track view of
# Dunmere, where the driving keys X and Q leave the view open, and looks at
# screenshots (Ctrl+S): with the chat line open the scene is still drawn
# behind it (sky above, road below); after "/view driver" and after
# "/view custom" the view is from the driver's eye along the car, the grey
# road filling the lower middle of the picture and the sky the top.
#   track_view_views_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

TVN_ROOT="$work" ./tvn /track=UO1 </dev/null &
pid=$!
window=""
driving() { grep -q "track view: driving" deb.log 2>/dev/null; }
if ! wait_for 600 find_window || ! wait_for 1800 driving; then
  echo "the track view did not come up; log:"
  cat deb.log 2>/dev/null
  stop_program "$pid"
  exit 1
fi
sleep 1
# Shift down (X) and the handbrake (Q) are driving keys: they leave the view
# open (only Escape closes it).
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key x q

# Takes a screenshot into $file (a new one each time).
shots=0
screenshot() {
  local want=$((shots + 1))
  count() { (($(compgen -G "data/shots/*.bmp" | wc -l) >= want)); }
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key ctrl+s
    if wait_for 50 count; then break; fi
  done
  shots=$(compgen -G "data/shots/*.bmp" | wc -l)
  file="$(ls -t data/shots/*.bmp 2>/dev/null | head -1)"
  [[ -n "$file" ]] && ((shots >= want))
}

# Red, green and blue of pixel (x, y) of a 24-bit bottom-up BMP.
pixel() {
  local width height
  width=$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')
  height=$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')
  local stride=$(((width * 3 + 3) / 4 * 4))
  local bgr=($(od -An -tu1 -j$((54 + (height - 1 - $2) * stride + $1 * 3)) -N3 "$file"))
  echo "${bgr[2]} ${bgr[1]} ${bgr[0]}"
}
size() {
  w=$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')
  h=$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')
}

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

# Typed into the chat line: the scene stays behind the open box.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key t && sleep 0.5
xdotool type --delay 50 "/view driver"
if screenshot; then
  size
  sky $((w / 2)) $((h / 16)) "behind the chat line"
  road $((w / 2)) $((h * 15 / 16)) "behind the chat line"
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
  size
  sky $((w / 2)) $((h / 8)) "$view view"
  road $((w / 2)) $((h * 7 / 8)) "$view view"
  road $((w / 2)) $((h * 5 / 8)) "$view view"
done
if grep -q "the car ended" deb.log; then
  echo "the view closed before the program"
  status=1
fi
stop_program "$pid" || status=1
exit "$status"
