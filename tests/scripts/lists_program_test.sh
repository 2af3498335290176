#!/usr/bin/env bash
# Walks the replay list and the car list of the built program as a user
# would. Three replays lie in the folders: "zulu" (newest) and "alpha" among
# the single-player ones, "mike" among the multiplayer ones. The entry
# screen's "Replays" row opens the list by date (zulu first); "name" puts
# alpha first; "SPR" and "MPR" list one kind. "Rename" gives zulu the name
# "abc"; "alpha" is refused with "Name is already used" and "../x" as no
# plain name, both files staying. "Delete" asks "Delete replay?" and yes
# removes the file. Reopened, the list selects the replay last chosen. Then
# "/sp" opens the race setup, its "Garage" row the garage, whose "Car" button
# opens the car list, whose pictures load over its frames; a click on
# "Pellam Kite" picks it for the garage, and
# the program keeps it as the selected car.
# Screenshots of both lists go to $TVN_SHOTS when set.
#   lists_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

click_at() { # x y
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
  for k in "$@"; do xdotool key "$k" && sleep 0.3; done
}
count() { grep -c -- "$1" deb.log 2>/dev/null; }
# Runs the command in the other arguments and waits for one more log line
# holding $1 than there was before.
after() {
  local line="$1" before
  shift
  before=$(count "$line")
  "$@"
  wait_for 100 bash -c "(( \$(grep -c -- '$line' deb.log) > $before ))" || fail "no '$line' after $*"
}
shot() {
  if [[ -n "${TVN_SHOTS:-}" ]] && command -v import >/dev/null; then
    sleep 1
    import -window root "$TVN_SHOTS/$1.png" 2>/dev/null
  fi
}
# Row n of the list (0 at the top) and the buttons of the list.
row() { click_at 0.4 "$(awk -v n="$1" 'BEGIN { print -0.85 + 0.05 * n }')"; }
by_name() { click_at 0.4 -0.925; }
kind_all() { click_at 0.25 0.925; }
kind_spr() { click_at 0.5 0.925; }
kind_mpr() { click_at 0.8 0.925; }
# Delete and Rename stand under the summary, one line for a replay that
# cannot be read.
delete_button() { click_at -0.125 -0.51; }
rename_button() { click_at 0.025 -0.51; }
yes_button() { click_at 0.25 -0.25; }
rename_to() {
  rename_button
  sleep 0.5
  keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 50 "$1"
  keys Return
}

# The lists hold only this test's replays.
rm -rf data/spr data/mpr
mkdir -p data/spr data/mpr
printf 'x' >data/spr/alpha.spr
printf 'x' >data/spr/zulu.spr
printf 'x' >data/mpr/mike.mpr
touch -d '2026-01-01 10:00' data/spr/alpha.spr
touch -d '2026-01-03 10:00' data/spr/zulu.spr
touch -d '2026-01-02 10:00' data/mpr/mike.mpr

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 300 logged "entry screen" || fail "no entry screen"
sleep 1
after "replay list: 3 replays by date" click_at 0.6 0.1875
after "replay list: selected zulu" row 0
after "replay list: selected mike" row 1
shot replay_list
after "replay list: 3 replays by name, selected mike" by_name
after "replay list: selected alpha" row 0
after "replay list: 2 replays by name, selected alpha" kind_spr
after "replay list: 1 replays by name" kind_mpr
after "replay list: 3 replays by name, selected alpha" kind_all

# zulu is the last row by name; renamed, it is selected as the first.
after "replay list: selected zulu" row 2
after "replay list: 3 replays by name, selected abc" rename_to abc
[[ -f data/spr/abc.spr && ! -e data/spr/zulu.spr ]] || fail "zulu.spr did not become abc.spr"
after "replay list: not renamed: Name is already used" rename_to alpha
after "replay list: not renamed: Invalid character" rename_to ../x
[[ -f data/spr/abc.spr && -f data/spr/alpha.spr ]] || fail "a refused rename lost a file"
[[ "$(ls data/spr | wc -l)" == 2 ]] || fail "a refused rename made a file: $(ls data/spr)"

after "replay list: Delete replay? abc" delete_button
after "replay list: 2 replays by name$" yes_button
logged "replay list: deleted" || fail "no deletion"
[[ ! -e data/spr/abc.spr && -f data/spr/alpha.spr ]] || fail "Delete removed the wrong file"

# Reopened, the list selects the replay chosen last.
after "replay list: selected alpha" row 0
keys Escape
sleep 1
after "replay list: 2 replays by name, selected alpha" click_at 0.6 0.1875
keys Escape
sleep 1

# The car list from the race setup.
keys t
xdotool type --delay 50 "/sp"
keys Return
wait_for 600 logged "setup: Harnwick" || fail "no race setup"
sleep 1
after "garage: opened" click_at 0.425 -0.1
sleep 2
shot garage
after "car list" click_at -0.05 -0.91
wait_for 300 logged "car list: pictures loaded" || fail "the car list's pictures did not load"
shot car_list
after "car list: picked Pellam Kite" click_at -0.45 -0.12
wait_for 100 logged "garage: car PKE" || fail "the garage did not take the picked car"
after "garage: closed" keys Escape
sleep 1
stop_program "$pid" || fail "the program did not end cleanly"
grep -q "^Selected Car Pellam Kite" cfg.txt || fail "the picked car was not kept: $(grep 'Selected Car' cfg.txt)"
exit 0
