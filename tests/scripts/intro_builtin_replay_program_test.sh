#!/usr/bin/env bash
# A returning user's intro on a fresh working folder with no replay in
# data\spr: the built-in replay is written as data\spr\temp.spr, byte for
# byte the one the build recorded ($BUILTIN_REPLAY), and plays as the
# demonstration in step with its recorded checks; Esc ends it into the entry
# screen.
#   intro_builtin_replay_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

[[ -f "${BUILTIN_REPLAY:-}" ]] || { echo "no built-in replay file given"; exit 1; }
rm -f data/spr/*.spr
printf 'Welcome Z 0\n' >cfg.txt
TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 400 logged "intro: demonstration temp" || fail "no demonstration of the built-in replay"
cmp data/spr/temp.spr "$BUILTIN_REPLAY" || fail "temp.spr differs from the built-in replay"
wait_for 200 logged "Game : started" || fail "the demonstration did not start"
# Past the first two check packets of the recording.
sleep 6
logged "sync check failed" && fail "the demonstration left its recorded race"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Escape
wait_for 100 logged "intro: done" || fail "Esc did not end the demonstration"
wait_for 50 logged "entry screen" || fail "no entry screen after the intro"
stop_program "$pid" || fail "the program did not end cleanly"
exit 0
