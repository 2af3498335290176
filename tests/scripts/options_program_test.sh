#!/usr/bin/env bash
# Drives the options menu of the built program on the current X display as a
# user would: Shift+O opens the stored last page, the next arrow steps to the
# Driver page, Esc closes the page and the menu and "cfg.txt" keeps the page;
# the interface editor rounds a typed centre and refuses one out of range;
# the frame-rate and debounce steppers, the high-resolution skin question,
# a computer driver's plate, a key assignment written to DEFAULT.con,
# adding, deleting and renaming a driver, and on a wheel an axis given to
# "Steer" and a mouse axis factor stepped, with Q and X leaving the Controls
# page open, and the selected car's custom view set to draw the body.
#   options_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
printf 'Options 5\nMin Frame Time 20\nDebounce 40\nAuto Get Skins 1\nSelected Car Karvel Pica\n' >>cfg.txt

# Clicks the window at the interface point ($1, $2) (-1..1 each way).
click_at() {
  local geometry w h x y
  geometry=$(xdotool getwindowgeometry --shell "$window")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  x=$(awk -v v="$1" -v s="$w" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  y=$(awk -v v="$2" -v s="$h" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 0.4
}
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  for k in "$@"; do xdotool key "$k" && sleep 0.4; done
}
# Types $1 into the open text entry and enters it.
enter_text() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool type --delay 80 "$1"
  sleep 0.3
  keys Return
}
count() { grep -c -- "$1" deb.log 2>/dev/null; }
# Waits for one more log line holding $1 than there were $2.
more_lines() { wait_for 50 bash -c "(( \$(grep -c -- '$1' deb.log) > $2 ))"; }
# The page button of page $1 (1..9) in the menu's left column.
page_button() { click_at -0.825 "$(awk -v p="$1" 'BEGIN { print -0.7 + 0.125 * (p - 1) }')"; }
# Opens the menu with Shift+O on the page stored last.
open_menu() {
  local before
  before=$(count "options: Options - ")
  keys shift+o
  more_lines "options: Options - " "$before" || fail "Shift+O opened no page"
}
# Esc closes the page and the menu; waits until the menu is gone.
close_menu() {
  local before
  before=$(count "options: closed")
  keys Escape
  more_lines "options: closed" "$before" || fail "Esc did not close the menu"
}
setting() { grep -q "^$1\$" cfg.txt || fail "cfg.txt has no '$1'"; }
# The bytes $2 (count $3) of file $1 as hex.
bytes() { od -An -tx1 -j"$2" -N"$3" "$1" | tr -d ' \n'; }

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 600 logged "entry screen" || fail "no entry screen"

# The stored page opens, the arrow steps on, Esc leaves; the page is kept.
open_menu
logged "options: Options - Display" || fail "Shift+O did not open the Display page"
click_at -0.9 0.7
wait_for 50 logged "options: Options - Driver" || fail "the next arrow did not open the Driver page"
close_menu
setting "Options 6"

# The interface editor: 0.123 is stored as 0.12, 0.6 is refused.
open_menu
page_button 5
wait_for 50 bash -c "(( \$(grep -c 'options: Options - Display' deb.log) > 1 ))" ||
  fail "no Display page"
click_at 0.775 0.9
wait_for 50 logged "options: Interface" || fail "no interface editor"
click_at 0.166 0.175
enter_text 0.123
click_at 0.166 0.175
enter_text 0.6
wait_for 50 logged "options: Value must be between -0.5 and 0.5" || fail "0.6 was not refused"
keys Return Escape
wait_for 50 bash -c "grep -q '^SCREEN_CX 0.12$' cfg.txt" || fail "cfg.txt has no 'SCREEN_CX 0.12'"
close_menu

# Misc: the frame-rate stepper, the debounce stepper and the skin question.
open_menu
page_button 9
wait_for 50 logged "options: Options - Misc" || fail "no Misc page"
click_at -0.2 -0.625 # fewer frames: 20 -> 22 ms
click_at 0.1 -0.275  # debounce 40 -> 50
click_at 0.083 -0.15 # car skins "1024": asks first
click_at -0.875 0.925 # cancel
close_menu
setting "Min Frame Time 22"
setting "Debounce 50"
setting "Auto Get Skins 1"
open_menu
click_at 0.1 -0.625 # more frames: 22 -> 20 ms
for ((i = 0; i < 22; ++i)); do click_at 0.1 -0.275; done
click_at 0.083 -0.15
click_at 0.875 0.925 # OK
close_menu
setting "Min Frame Time 20"
setting "Debounce 250"
setting "Auto Get Skins 2"

# Game: AI driver 1's plate keeps 8 of the 9 characters typed.
open_menu
page_button 8
wait_for 50 logged "options: Options - Game" || fail "no Game page"
click_at -0.025 -0.375
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
enter_text ABCDEFGHI
close_menu
[[ "$(bytes data/misc/drv.nam 36 9)" == "414243444546474800" ]] ||
  fail "drv.nam plate: $(bytes data/misc/drv.nam 36 9)"

# Controls: A goes to "Shift Down", then to "Shift Up", which takes it; P
# during an assignment is reserved and changes nothing.
hold() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown "$1" && sleep 0.3 && xdotool keyup "$1" && sleep 0.3
}
open_menu
page_button 7
wait_for 50 logged "options: Options - Controls" || fail "no Controls page"
click_at -0.525 0.175
hold a
click_at -0.525 0.125
hold p
wait_for 50 logged "options: P - pause" || fail "P was not refused"
keys Return
click_at -0.525 0.125
hold a
close_menu
con=data/misc/DEFAULT.con
[[ -f "$con" ]] || fail "no DEFAULT.con"
[[ "$(bytes $con 74 2)" == "4100" ]] || fail "Shift Up's key: $(bytes $con 74 2)"
[[ "$(bytes $con 78 2)" == "ffff" ]] || fail "Shift Down kept A: $(bytes $con 78 2)"

# Driver: a new driver gets a profile; the same name again is refused;
# deleting leaves no profile without a name.
open_menu
page_button 6
click_at -0.05 -0.65
enter_text Bob
wait_for 50 logged "options: new driver Bob" || fail "no new driver"
[[ "$(head -c 6 data/misc/Bob.ply)" == "TVNPLY" ]] || fail "Bob.ply is no profile"
[[ "$(bytes data/misc/Bob.ply 6 2)" == "0007" ]] || fail "Bob.ply version $(bytes data/misc/Bob.ply 6 2)"
click_at -0.15 -0.575
enter_text Bob
wait_for 50 logged "options: Driver already exists" || fail "the same name was not refused"
keys Return
click_at 0.05 -0.575
keys Return
close_menu
[[ ! -e data/misc/Bob.ply ]] || fail "Bob.ply was not deleted"
[[ ! -e data/misc/.ply ]] || fail "a profile without a name was written"
[[ -e data/misc/unnamed.ply ]] || fail "deleting Bob did not go back to the other driver"

# A renamed driver's profile moves to the new name; a name with a folder in
# it makes no file.
open_menu
click_at -0.05 -0.725
keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
enter_text Ann
click_at -0.05 -0.65 # "add new driver": Ann has no other driver beside her
enter_text "x/y"
sleep 1
close_menu
[[ -e data/misc/Ann.ply && ! -e data/misc/unnamed.ply ]] || fail "the rename did not move the profile"
[[ ! -e data/misc/x && ! -e data/misc/y.ply ]] || fail "a name with a folder made a file"

# Controls on a wheel: Q and X do not close the page (they may be keys being
# assigned); on the axes tab "Steer" takes the mouse's X axis, whose factor
# steps from 1.0 to 1.1; DEFAULT.con keeps both.
open_menu
page_button 7
wait_for 50 bash -c "(( \$(grep -c 'options: Options - Controls' deb.log) > 1 ))" ||
  fail "no Controls page"
closed=$(count "options: closed")
keys q x
sleep 1
(( $(count "options: closed") == closed )) || fail "Q or X closed the Controls page"
click_at -0.05 -0.825 # wheel / joystick
click_at 0.078 -0.125 # the "Axes / FF" tab, the last of five
click_at -0.3 0.025   # Steer
click_at 0.65 0.025   # Mouse X
click_at 0.975 0.025  # its factor, one step up
close_menu
[[ "$(bytes $con 264 2)" == "fdff" ]] || fail "Steer's axis: $(bytes $con 264 2)"
[[ "$(bytes $con 24 1)" == "01" ]] || fail "mouse X factor step: $(bytes $con 24 1)"

# View: the custom view of the selected car (KPN) draws the body; the car's
# view file keeps it when the program ends.
open_menu
page_button 4
wait_for 50 logged "options: Options - View" || fail "no View page"
click_at 0.05 -0.725 # default driver view: custom
click_at 0.1 0.125   # Draw : body
close_menu

stop_program "$pid" || exit 1
[[ "$(bytes data/views/KPN.cvw 8 1)" == "02" ]] || fail "KPN.cvw draw mode: $(bytes data/views/KPN.cvw 8 1)"
echo "options menu ok"
