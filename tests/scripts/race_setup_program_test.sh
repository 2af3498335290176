#!/usr/bin/env bash
# Walks the built program from the entry screen to a race and back as a user
# would. "/sp" opens "Single Player" on the chosen track, loading it; with no
# grid file the race is 3 laps. The settings buttons: a right click on the
# length "+" gives 13, a left click on "-" 12; qualifying "+" right x5, left
# x5 gives 55, then right 60 and right still 60; wind "+" x4 stops at 2. Esc
# closes and data/grids/cfg.rac starts with TVNGSC; "/sp" again restores
# 60/12/2. "Hot lapping" shows 0/0/0 with one player and leaves cfg.rac as
# it was. The track selection writes the empty default layout of the chosen
# configuration and Kelby starts on configuration 3. Then a race: Harnwick's
# car park circuit, 2 laps, no qualifying, no wind, 5 computer drivers; "GO"
# starts it with the grid as set, once the computer drivers have finished Esc
# opens "Escape Menu", Shift+X ends the race and the setup screen returns.
# Screenshots of each screen go to $TVN_SHOTS when set.
#   race_setup_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
printf 'Cars In Race 8\n' >>cfg.txt

settings() { grep "Race settings : " deb.log | tail -1 | sed 's/.*Race settings : //'; }
expect_settings() {
  wait_for 50 bash -c "grep 'Race settings : ' deb.log | tail -1 | grep -q '$1'" ||
    fail "settings '$(settings)', not '$1'"
}

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 300 logged "entry screen" || fail "no entry screen"
shot entry
rm -f data/grids/cfg.rac

after "setup: Harnwick" typed "/sp"
logged "setup: Single Player" || fail "no Single Player"
grep -q "setup: Harnwick, qualifying 0, length 3, wind 0, 1 players" deb.log || fail "not 3 laps"
shot setup
length_plus() { click_at 0.65 0.875 "$1"; }
length_minus() { click_at 0.35 0.875 "$1"; }
qualify_plus() { click_at 0.2 0.925 "$1"; }
wind_plus() { click_at 0.65 0.925 1; }
length_plus 3 && expect_settings "qualifying 0, length 13, wind 0"
length_minus 1 && expect_settings "qualifying 0, length 12, wind 0"
for i in 1 2 3 4 5; do qualify_plus 3; done
expect_settings "qualifying 50, length 12"
for i in 1 2 3 4 5; do qualify_plus 1; done
expect_settings "qualifying 55, length 12"
qualify_plus 3 && expect_settings "qualifying 60, length 12"
before=$(count "Race settings : ")
qualify_plus 3
sleep 1
(($(count "Race settings : ") == before)) || fail "a click past 60 changed the qualifying"
for i in 1 2 3 4; do wind_plus; done
expect_settings "qualifying 60, length 12, wind 2"
after "setup: closed" keys Escape
[[ "$(head -c 6 data/grids/cfg.rac 2>/dev/null)" == "TVNGSC" ]] || fail "no cfg.rac"
after "setup: Harnwick" typed "/sp"
grep "setup: Harnwick" deb.log | tail -1 | grep -q "qualifying 60, length 12, wind 2" ||
  fail "cfg.rac not restored"
after "setup: closed" keys Escape
saved=$(md5sum <data/grids/cfg.rac)

# Hot lapping: the fourth row of the menu.
after "setup: Harnwick" click_at 0.6 0.06
logged "setup: Hot Lapping" || fail "no Hot Lapping"
grep "setup: Harnwick" deb.log | tail -1 |
  grep -q "qualifying 0, length 0, wind 0, 1 players" || fail "hot lapping not 0/0/0 with 1 player"
shot hot_lapping
after "setup: closed" keys Escape
[[ "$(md5sum <data/grids/cfg.rac)" == "$saved" ]] || fail "hot lapping changed cfg.rac"
# The next setup takes the saved grid's settings again.
after "setup: Harnwick" typed "/sp"

# The track selection: Kelby starts on configuration 3 and its default
# layout is written; Harnwick's car park circuit (357 m) is chosen for the race.
rm -f data/layout/IM3_.lyt data/layout/HY3_.lyt
after "track screen" click_at -0.8 0.7
after "track: site Kelby, configuration 3" click_at 0.7 0.86
[[ "$(head -c 6 data/layout/IM3_.lyt 2>/dev/null)" == "TVNLYT" ]] || fail "no IM3 layout"
shot track
after "track: site Harnwick, configuration 1" click_at 0.7 -0.86
after "empty layout HY3_ written" click_at 0.0 -0.775
after "track: Harnwick configuration 3" click_at -0.875 0.75
# The settings of this race: 2 laps, no qualifying, no wind.
while [[ "$(settings)" != *"length 2,"* ]]; do
  n=$(sed 's/.*length \([0-9]*\),.*/\1/' <<<"$(settings)")
  if ((n > 11)); then length_minus 3; else length_minus 1; fi
  sleep 0.3
done
while [[ "$(settings)" != *"wind 0"* ]]; do click_at 0.35 0.925 1; done
while [[ "$(settings)" != "qualifying 0,"* ]]; do click_at -0.1 0.925 3; done
expect_settings "qualifying 0, length 2, wind 0"
added() { (($(count "Game : computer driver .* joins") >= $1)); }
try=0
while ! added 5 && ((try++ < 15)); do
  click_at -0.7 -0.475 1
  sleep 0.5
done
added 5 || fail "five computer drivers were not added"
added 6 && fail "more than five computer drivers were added"
shot grid
after "Game : started" click_at 0.875 0.925
grep "setup: GO" deb.log | tail -1 | grep -q "6 players, qualifying 0, length 2, wind 0" ||
  fail "the race did not start with the grid as set"
wait_for 600 logged "Race : green" || fail "no green light"
sleep 20
shot race
# The race is over for every computer driver once each has crossed the line
# after the winner completed the second lap: on lap 2, or a lap down.
finished() {
  [[ "$(sed -n '/Race : .* lap 2,/,$p' deb.log 2>/dev/null |
    sed -n 's/.*Race : \(AI [0-9]*\) lap .*/\1/p' | sort -u | wc -l)" -ge 5 ]]
}
wait_for 4000 finished || fail "the computer drivers did not finish"
for ((try = 0; try < 5; ++try)); do
  keys Escape
  if wait_for 30 logged "race menu: Escape Menu"; then break; fi
done
logged "race menu: Escape Menu" || fail "no Escape Menu"
shot escape_menu
after "setup: race over" keys shift+x
grep -c "race view: result [0-9]*: AI [0-9]*, .*, [12] laps" deb.log | grep -q "^[5-9]" ||
  fail "fewer than 5 results"
grep -q "race view: result 1: AI [0-9]*, .*, 2 laps" deb.log || fail "the winner did not do 2 laps"
sleep 2
shot setup_again
stop_program "$pid" || exit 1
