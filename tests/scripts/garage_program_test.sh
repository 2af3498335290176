#!/usr/bin/env bash
# The garage from the race setup's "Garage" row, driven as a user would.
# With built-in setup 0 and no personal setup a brake-balance arrow changes
# nothing and says how to make a personal setup; "New setup" "t1" writes
# data/setups/<CODE>_t1.set (KQSETT), two right-arrow clicks and Enter save
# it ("Saved setup") with the brake balance byte (offset 26) 2 higher; "t1"
# again is refused ("Name is already used") and leaves the file. A gear ratio
# dragged to the top stays at 7.500 (65534) past its right arrow; the
# voluntary added mass stops at the car's limit; the tyre change limit goes
# down to 0 ("always"). New colours first convert a painted skin that has no
# compressed copy, and replace a colours file of the same skin only after a
# question. Screenshots go to $TVN_SHOTS when set.
#   garage_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

drag_to() { # x1 y x2
  geometry
  xdotool mousemove --window "$window" "$(px "$1" "$w")" "$(px "$2" "$h")" mousedown 1
  sleep 0.3
  xdotool mousemove --window "$window" "$(px "$3" "$w")" "$(px "$2" "$h")"
  sleep 0.3
  xdotool mouseup 1
  sleep 0.4
}
typed_name() { # the text entry is open
  sleep 0.5
  xdotool type --delay 80 "$1"
  keys Return
}
# Setup files: an 8-byte stream header and 4 bytes before the record, whose
# first 20 bytes follow in place; then the seventh gear, the final drive and
# gears 1 to 6.
word_at() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }

# Places on the garage (screen units): the setups list's "New setup" under
# its rows (by default the two built-in setups), the Brakes, Final Drive and Info tabs of a car
# without wings, a row's right arrow in the left and right columns.
new_setup() { click_at 0.725 "$(awk -v n="${1:-2}" 'BEGIN { print -0.705 + n * 0.05 }')"; }
tab() { click_at "$(awk -v i="$1" 'BEGIN { print -0.675 + (i + 0.5) * 1.625 / 8 }')" 0.3; }
left_right_arrow() { click_at 0.085 "$1" "${2:-1}"; }
right_right_arrow() { click_at 0.935 "$1" "${2:-1}"; }
row() { awk -v r="$1" 'BEGIN { print 0.425 + r * 0.05 }'; }
open_garage() {
  after "garage: car" click_at 0.45 -0.1
  sleep 2 # the first frames build the car's drawing
}
leave_garage() { after "garage: closed" keys Return; }

open_race_setup
sleep 1
open_garage
code=$(sed -n 's/.*garage: car \([A-Z0-9]*\), .*/\1/p' deb.log | tail -1)
mass=$(sed -n 's/.*garage: car [A-Z0-9]*, \([0-9]*\) kg, .*/\1/p' deb.log | tail -1)
grep "garage: car" deb.log | tail -1 | grep -q "setup 0, 0 personal setups" ||
  fail "not built-in setup 0 without personal setups"
file="data/setups/${code}_t1.set"
shot garage

# Built-in setup 0: the brake balance stays and the player is told.
tab 2
after "garage: message To create a personal setup, press .New setup. button" left_right_arrow "$(row 1)"
keys Return
[[ ! -e "$file" ]] || fail "a file was written"

new_setup
after "garage: setup t1 written" typed_name t1
wait_for 50 test -e "$file" || fail "no $file"
[[ "$(head -c 6 "$file")" == "KQSETT" ]] || fail "$file is no setup file"
balance=$(byte_at "$file" 26)
left_right_arrow "$(row 1)"
left_right_arrow "$(row 1)"
shot setup_page
after "garage: Saved setup" leave_garage
(($(byte_at "$file" 26) == balance + 2)) || fail "brake balance $(byte_at "$file" 26), not $((balance + 2))"

# The same name again is refused and the file stays as it was.
saved=$(md5sum <"$file")
open_garage
new_setup 3
after "garage: message Name is already used" typed_name t1
keys Return
[[ "$(md5sum <"$file")" == "$saved" ]] || fail "the refused name changed $file"

# The first gear dragged to the top of its range, then its right arrow.
tab 5
drag_to 0.8 "$(row 0)" 0.99
right_right_arrow "$(row 0)" 3
# The voluntary added mass as far as the car allows, and the tyre change
# limit down to 0.
tab 0
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21; do right_right_arrow "$(row 6)" 3; done
for i in 1 2 3 4 5 6 7 8 9 10; do click_at 0.665 "$(row 3)" 3; done
shot info_page
after "garage: Saved setup" leave_garage
(($(word_at "$file" 36) == 65534)) || fail "first gear word $(word_at "$file" 36), not 65534"
limit=$(awk -v m="$mass" 'BEGIN { l = 10 * int(0.02 * m + 0.5); if (l > 198) l = 200; print l }')
(($(byte_at "$file" 22) == limit)) || fail "added mass $(byte_at "$file" 22), not $limit for $mass kg"
grep -q "^Tyre Limit 0" cfg.txt || fail "the tyre change limit is not 0 (always)"

# New colours from the car's skin; the second time the file is there and is
# only replaced when the player says so.
colours="data/colours/${code}_DEFAULT.col"
new_colours() { click_at -0.8 "$(awk -v n="$1" 'BEGIN { print -0.655 + n * 0.05 }')"; }
# A painted skin without its compressed copy is converted before the picker
# opens (it lists after DEFAULT, which stays the first row).
cp "data/skins/${code}_DEFAULT.jpg" "data/skins/${code}_PAINTED.jpg"
open_garage
new_colours 0
sleep 1
wait_for 100 test -f "data/skins_dds/${code}_PAINTED.dds" || fail "the painted skin was not converted"
after "garage: colours DEFAULT written" click_at 0.45 -0.85
[[ "$(head -c 6 "$colours" 2>/dev/null)" == "TVNCFG" ]] || fail "no colours file $colours"
saved=$(md5sum <"$colours")
new_colours 1
sleep 1
after "garage: colours DEFAULT exist" click_at 0.45 -0.85
keys Escape
[[ "$(md5sum <"$colours")" == "$saved" ]] || fail "$colours was replaced without asking"
leave_garage
stop_program "$pid" || exit 1
