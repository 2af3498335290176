#!/usr/bin/env bash
# Runs the built program on the current X display with a race on the oval
# (/track=UO1/laps=3) and opens the layout editor with Shift+U. "Place
# objects" is turned on and the site's cone entry (the only row below the
# categories) is chosen; O adds nothing while "Place objects" is off again,
# nor while Space hides the interface. Then O places three cones where the
# pointer points on the road, M moves the last one and Delete takes it away
# again. The width slider's up arrow, clicked four times, makes new lines
# 10 m wide. S and F place the start position and the finish line, each
# making the event one lap long; the plus button beside "laps : 1" makes it
# two. "Save changes" writes the layout under the typed name: its header
# counts four records (two cones, the start position and the finish line)
# and keeps the length code 2, and the finish line is 5 m either side.
# Screenshots on the way (layout_editor_preview.png with the cone at the
# pointer and a measurement, layout_editor_hidden.png without the interface,
# layout_editor.png; in $TVN_SHOTS when set).
#   layout_editor_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_to_green /track=UO1/laps=3
keys shift+u
sleep 2
point() {
  geometry
  xdotool mousemove --window "$window" "$(px "$1" "$w")" "$(px "$2" "$h")"
  sleep 0.3
}
# The left rows, 0.05 apart from -0.95, controls from -0.65 to -0.3: the
# camera's eight, "Place objects", then the width and the heading.
place_objects() { click_at -0.475 -0.525; }
place_objects
# The panel's rows at the right, 0.05 apart from -0.95: five categories, a
# gap, the cone, a gap, the name and the count, "Save changes", "Load
# layout", "Options", "Clear all", then the race length row.
click_at 0.765 -0.6575
point 0.05 0.3
keys d
point -0.1 0.35
shot layout_editor_preview
place_objects
point 0.0 0.25
keys o
place_objects
point 0.0 0.25
keys space o
shot layout_editor_hidden
keys space
for at in "-0.1 0.35" "0.0 0.25" "0.12 0.35"; do
  point $at
  keys o
done
point 0.12 0.55
keys m
keys Delete
for ((i = 0; i < 4; ++i)); do click_at -0.315 -0.475; done
point -0.35 0.2
after "length 1," keys s
point 0.0 0.1
after "length 1," keys f
after "length 2," click_at 0.945 -0.2875
shot layout_editor
click_at 0.765 -0.4875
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
# The finish line's flags: a route object (0x80) of half width 5, kind 0.
finish=0
for ((i = 0; i < records; ++i)); do
  flags=$(byte_at "$saved" $((12 + 8 * i + 5)))
  ((flags >= 0x84 && (flags & 3) == 0)) && finish=$flags
done
echo "finish line flags $finish"
((finish == 0x80 + 5 * 4)) || exit 1
