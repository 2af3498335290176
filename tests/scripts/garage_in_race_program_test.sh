#!/usr/bin/env bash
# The garage during a race, driven as a user would. "/sp", "GO"; Esc opens
# the Escape Menu, whose Shift+O opens the options over the race and Esc
# closes them; the menu has "Pits" and "Spectate"; "Pits" takes the car off the
# track and opens the garage, which offers "OK" and "spectate". A new
# personal setup "t1" with the brake balance two higher and "OK" bring the
# car out of the pit lane with that setup (the race logs its brake balance,
# which equals the saved file's byte 26) and close the garage. Then
# "Spectate" (a computer driver keeps the race going): the menu offers
# "Garage" and "Join"; "Garage" opens the garage
# with "join", which puts the player back into the race with his car.
# Screenshots go to $TVN_SHOTS when set.
#   garage_in_race_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
printf 'Cars In Race 8\n' >>cfg.txt

escape_menu() {
  local before
  before=$(count "race menu: Escape Menu")
  for ((try = 0; try < 5; ++try)); do
    keys Escape
    if wait_for 30 bash -c "(( \$(grep -c 'race menu: Escape Menu' deb.log) > $before ))"; then
      return
    fi
  done
  fail "no Escape Menu"
}
# The menu's rows (first at -0.75, 0.125 apart, "Options" the first) and
# the garage's places: the
# setups list's "New setup" under the two built-in setups, the Brakes tab of
# a car without wings, the brake balance row's right arrow, the two buttons
# at the bottom left.
menu_row() { click_at 0.8 "$(awk -v n="$1" 'BEGIN { print -0.7 + n * 0.125 }')"; }
brake_balance_up() { click_at 0.085 0.475; }

open_race_setup
sleep 1
# A computer driver keeps the race going while the player watches.
for ((try = 0; try < 10; ++try)); do
  click_at -0.7 -0.475 1
  if wait_for 20 logged "Game : computer driver .* joins"; then break; fi
done
logged "Game : computer driver .* joins" || fail "no computer driver"
after "Game : started" click_at 0.875 0.925
sleep 5

# Shift+O in the menu opens the options over the race; Esc closes them and
# the race goes on.
escape_menu
after "options: Options - " keys shift+o
after "options: closed" keys Escape

# Pits: the car leaves the track and the garage opens over the race.
escape_menu
shot escape_menu
after "garage: car" menu_row 1
logged "Race : .* pitted" || fail "the car did not leave the track"
code=$(sed -n 's/.*garage: car \([A-Z0-9]*\), .*/\1/p' deb.log | tail -1)
file="data/setups/${code}_t1.set"
sleep 2
typed_name() { # the text entry is open
  sleep 0.5
  xdotool type --delay 80 "$1"
  keys Return
}
click_at 0.725 -0.605
after "garage: setup t1 written" typed_name t1
click_at "$(awk 'BEGIN { print -0.675 + 2.5 * 1.625 / 8 }')" 0.3
brake_balance_up
brake_balance_up
shot garage_in_race
after "garage: back in the race" click_at -0.875 0.925
wait_for 50 test -e "$file" || fail "no $file"
balance=$(byte_at "$file" 26)
grep "left the pits" deb.log | tail -1 | grep -q "brake balance ${balance}%" ||
  fail "the car did not take the setup (balance ${balance}): $(grep 'left the pits' deb.log | tail -1)"
sleep 2
shot back_in_race

# Spectate, then the garage from the menu and "join".
escape_menu
after "Race : .* leaves the race" menu_row 2
escape_menu
shot escape_menu_spectating
after "garage: car" menu_row 1
sleep 2
shot garage_join
after "garage: closed" click_at -0.875 0.925
wait_for 100 logged "Race : .* joins in slot" || fail "no place in the race"
wait_for 100 bash -c "(( \$(grep -c 'left the pits' deb.log) >= 2 ))" || fail "no car after join"
stop_program "$pid" || exit 1
