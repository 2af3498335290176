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
# The program's screenshots are looked at too: where the two cones stand
# their red tops show (none before they were placed), and with the interface
# shown the finish line's bar lies where F was pressed; hidden, it is gone.
# Screenshots on the way (layout_editor_preview.png with the cone at the
# pointer and a measurement, layout_editor_hidden.png without the interface,
# layout_editor.png; in $TVN_SHOTS when set).
#   layout_editor_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

# How many pixels of the last screenshot ($file) the awk condition $6 on r,
# g and b holds for, in the box (screen units) around ($1, $2): $3 either
# side, from $2 + $4 down to $2 + $5. One line of od's output is one row.
count_where() {
  local stride=$(((width * 3 + 3) / 4 * 4))
  local x0=$(px "$(awk -v a="$1" -v b="$3" 'BEGIN { print a - b }')" "$width")
  local x1=$(px "$(awk -v a="$1" -v b="$3" 'BEGIN { print a + b }')" "$width")
  local y0=$(px "$(awk -v a="$2" -v b="$4" 'BEGIN { print a + b }')" "$height")
  local y1=$(px "$(awk -v a="$2" -v b="$5" 'BEGIN { print a + b }')" "$height")
  od -An -tu1 -v -w"$stride" -j$((54 + (height - 1 - y1) * stride)) -N$(((y1 - y0 + 1) * stride)) "$file" |
    awk -v x0="$x0" -v x1="$x1" '{
      for (i = 3 * x0 + 1; i <= 3 * x1 + 1; i += 3) {
        b = $i; g = $(i + 1); r = $(i + 2)
        if ('"$6"') n++
      }
    } END { print n + 0 }'
}
# The cones' dark red tops; the finish line's bar (230, 110, 90).
red='r >= 50 && r > 3 * g && r > 3 * b'
salmon='r > 190 && g > 70 && g < 150 && b > 50 && b < 130'

start_race_to_green /track=UO1/laps=3
keys shift+u
sleep 2
point() {
  geometry
  xdotool mousemove --window "$window" "$(px "$1" "$w")" "$(px "$2" "$h")"
  sleep 0.3
}
# The left rows, 0.05 apart from -0.7, controls from -0.65 to -0.3: the
# camera's eight, "Place objects", then the width and the heading.
place_objects() { click_at -0.475 -0.275; }
place_objects
# The panel's rows at the right, 0.05 apart from -0.9: five categories, a
# gap, the cone, a gap, the name and the count, "Save changes", "Load
# layout", "Options", "Clear all", then the race length row.
click_at 0.765 -0.6075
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
# Nothing red yet where the cones will stand (no preview while hidden).
screenshot || fail "no screenshot before the cones"
cones_before=$(($(count_where -0.1 0.35 0.06 -0.18 0.02 "$red") + $(count_where 0 0.25 0.06 -0.18 0.02 "$red")))
keys space
for at in "-0.1 0.35" "0.0 0.25" "0.12 0.35"; do
  point $at
  keys o
done
point 0.12 0.55
keys m
keys Delete
for ((i = 0; i < 4; ++i)); do click_at -0.315 -0.225; done
point -0.35 0.2
after "length 1," keys s
point 0.0 0.1
after "length 1," keys f
after "length 2," click_at 0.945 -0.2375
shot layout_editor
# The program's own screenshots: with the interface the finish line's bar
# lies under the point F was pressed at; hidden, the cones stand where O was
# pressed, without their labels.
screenshot || fail "no screenshot with the interface"
finish_bar=$(count_where 0 0.1 0.12 -0.2 0.02 "$salmon")
keys space
screenshot || fail "no screenshot without the interface"
cones_after=$(($(count_where -0.1 0.35 0.06 -0.18 0.02 "$red") + $(count_where 0 0.25 0.06 -0.18 0.02 "$red")))
hidden_bar=$(count_where 0 0.1 0.12 -0.2 0.02 "$salmon")
keys space
echo "red cone tops: $cones_before before, $cones_after after; finish bar: $finish_bar shown, $hidden_bar hidden"
((cones_before <= 2 && cones_after >= 200)) || fail "the cones are not where they were placed"
((finish_bar >= 1000 && hidden_bar == 0)) || fail "the finish line's bar is not where F was pressed"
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
# The finish line's flags: a route object (0x80) of half width 5, kind 0.
finish=0
for ((i = 0; i < records; ++i)); do
  flags=$(byte_at "$saved" $((12 + 8 * i + 5)))
  ((flags >= 0x84 && (flags & 3) == 0)) && finish=$flags
done
echo "finish line flags $finish"
((finish == 0x80 + 5 * 4)) || exit 1
