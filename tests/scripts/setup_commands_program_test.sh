#!/usr/bin/env bash
# The chat line's own commands on the race setup screen and in the race, and
# Shift+N, driven as a user would. "/clear" empties the grid, so "/ready"
# then starts nothing; "/join" puts the player back on the grid and "/ready"
# starts the race with him. In the race "/spec" sends him to the spectators.
# Shift+N on the setup screen switches the sound off and on again, each
# switch shown as a message line (a second log records them).
#   setup_commands_program_test.sh PROGRAM DATA_FOLDER
# Screenshots go to $TVN_SHOTS when set.
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
mkdir -p data/script
printf '/log lines.log\n' >data/script/autoexec.tvn

open_race_setup
keys shift+n
wait_for 100 bash -c "(( \$(grep -c 'SHIFT + N : Sound - ' lines.log) >= 1 ))" ||
  fail "no sound line after Shift+N"
keys shift+n
wait_for 100 bash -c "(( \$(grep -c 'SHIFT + N : Sound - ' lines.log) >= 2 ))" ||
  fail "no second sound line after Shift+N"
first=$(grep "SHIFT + N : Sound - " lines.log | head -1)
second=$(grep "SHIFT + N : Sound - " lines.log | sed -n 2p)
[[ "$first" == *"Sound - Off"* ]] || fail "the first Shift+N did not switch the sound off: $first"
# A machine without a sound device stays silent.
[[ "$second" == *"Sound - On"* ]] || grep -q "Sound error" lines.log ||
  fail "the second Shift+N did not switch the sound on: $second"
shot sound_switch

typed "/clear"
sleep 1
typed "/ready"
sleep 3
logged "setup: GO" && fail "/ready started a race on an empty grid"
shot cleared_grid
typed "/join"
sleep 1
after "setup: GO, 1 players" typed "/ready"
wait_for 1800 logged "Game : started" || fail "no race after /ready"
wait_for 600 logged "Race : green" || fail "no green light"
after "leaves the race" typed "/spec"
shot spectating
stop_program "$pid" || exit 1
exit 0
