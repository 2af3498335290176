#!/usr/bin/env bash
# Runs the built program on the current X display with a race on the oval
# (/track=UO1/laps=3) and opens the layout editor with Shift+U. The site's
# cone entry (the only row below the categories) is chosen; O places three
# cones where the pointer points on the road, M moves the last one and
# Delete takes it away again. S and F place the start position and the
# finish line, each making the event one lap long; the plus button beside
# "laps : 1" makes it two. "Save changes" writes the layout under the typed
# name: its header counts four records (two cones, the start position and
# the finish line) and keeps the length code 2. Screenshots on the way
# (layout_editor.png, in $TVN_SHOTS when set).
#   layout_editor_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_to_green /track=UO1/laps=3
keys shift+u
sleep 2
# The panel's rows at the right, 0.05 apart from -0.95: five categories, a
# gap, the cone, a gap, three status rows, "Save changes", "Load layout",
# "Clear all", then the race length row.
click_at 0.765 -0.6575
point() {
  geometry
  xdotool mousemove --window "$window" "$(px "$1" "$w")" "$(px "$2" "$h")"
  sleep 0.3
}
for at in "-0.1 0.35" "0.0 0.25" "0.12 0.35"; do
  point $at
  keys o
done
point 0.12 0.55
keys m
keys Delete
point -0.35 0.2
after "length 1," keys s
point 0.0 0.1
after "length 1," keys f
after "length 2," click_at 0.945 -0.2875
shot layout_editor
click_at 0.765 -0.4375
sleep 1
xdotool type --delay 50 "cones"
keys Return
saved="data/layout/UO1_cones.lyt"
wait_for 50 test -s "$saved" || fail "no layout saved: $(ls data/layout 2>/dev/null)"
stop_program "$pid"
size=$(stat -c %s "$saved")
records=$(($(byte_at "$saved" 8) + 256 * $(byte_at "$saved" 9)))
length=$(byte_at "$saved" 10)
echo "$saved: $size bytes, $records records, length code $length"
((records == 4 && size == 12 + 8 * records && length == 2)) || exit 1
