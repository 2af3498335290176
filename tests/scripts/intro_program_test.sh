#!/usr/bin/env bash
# The intro of a returning user on the current X display: with a replay of the
# chosen site (Harnwick) in data\spr, the logo is followed by that replay as a
# demonstration, which Esc ends, and the entry screen opens; Esc during the
# logo skips the demonstration. The replay is recorded first by the program
# itself from a short practice on Harnwick.
#   intro_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  for k in "$@"; do xdotool key "$k" && sleep 0.3; done
}

# A practice on Harnwick, recorded as the temporary replay.
start_race_view /track=HY1
sleep 2
end_race "Exit : delete"
logged "Replay : recorded" || fail "no replay recorded"
cp data/spr/temp_spr.spr data/spr/demo.spr
stop_program "$pid" || fail "the program did not end cleanly"

# A returning user who loads the track at start.
printf 'Welcome Z 0\n' >cfg.txt
rm -f deb.log
TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 400 logged "intro: demonstration demo" || fail "no demonstration"
wait_for 100 logged "Game : started" || fail "the demonstration did not start"
keys Escape
wait_for 100 logged "intro: done" || fail "Esc did not end the demonstration"
wait_for 50 logged "entry screen" || fail "no entry screen after the intro"
stop_program "$pid" || fail "the program did not end cleanly"

rm -f deb.log
TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 300 logged "end of initialisation" || fail "no start"
sleep 1
keys Escape
wait_for 100 logged "intro: done" || fail "Esc did not end the logo"
logged "intro: demonstration" && fail "Esc during the logo did not skip the demonstration"
stop_program "$pid" || fail "the program did not end cleanly"
exit 0
