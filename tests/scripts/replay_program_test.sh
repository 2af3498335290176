#!/usr/bin/env bash
# Runs the built program on the current X display: a practice session on the
# skid pad of Pellard (/track=IJ2) is recorded as the temporary replay while
# it runs; the Escape Menu's "end race" ends it and the replay is written (the temporary replay
# goes when the program ends). Handed over to the
# program (tvn FILE.spr), the replay plays in the race view and its menu's
# "end race" brings the entry screen back at once; the replay check
# mode (/hlvc=NAME, no display) ends with exit code 5 for it, as it is no
# hot-lap replay, and with 2 for a replay that is not there.
#   replay_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

TVN_ROOT="$work" ./tvn /track=IJ2 </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 1800 logged "Game : started" || fail "no practice session"
sleep 2
end_race "Exit : delete"
logged "Replay : recorded" || fail "no replay recorded"
# The temporary replay lives until the program ends.
[[ "$(head -c 6 data/spr/temp_spr.spr)" == "TVNSPR" ]] || fail "no replay file"
cp data/spr/temp_spr.spr "$work/practice.spr"
stop_program "$pid" || fail "the program did not end cleanly"

rm -f deb.log
TVN_ROOT="$work" ./tvn "$work/practice.spr" </dev/null &
pid=$!
wait_for 600 find_window || fail "no window for the replay"
wait_for 1800 logged "replay view: Pellard" || fail "the replay did not open"
wait_for 600 logged "Game : started" || fail "the replay did not play"
# The replay menu's "end race", clicked, brings the entry screen back whole at
# once: its background, not a black window behind the menu's rows.
keys Escape
wait_for 100 logged "race menu: Replay Menu (loaded)" || fail "no replay menu"
click_at -0.875 0.93
wait_for 300 logged "Exit : delete" || fail "end race did not end the replay"
sleep 0.5
screenshot || fail "no screenshot after the replay"
corner=($(pixel $((width / 10)) $((height / 10))))
((corner[0] + corner[1] + corner[2] > 60)) || fail "a black window after end race (${corner[*]})"
stop_program "$pid" || fail "the program did not end cleanly after the replay"

for check in "practice 5" "missing 2"; do
  set -- $check
  rm -f deb.log
  env -u DISPLAY TVN_ROOT="$work" timeout 120 ./tvn "/hlvc=$1" </dev/null
  code=$?
  if ((code != $2)); then
    echo "/hlvc=$1 ended with $code, not $2; log:"
    cat deb.log 2>/dev/null
    exit 1
  fi
done
