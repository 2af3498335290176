#!/usr/bin/env bash
# Runs the built program on the current X display with a two-lap race on the
# generated car park circuit of Harnwick (/track=HY3/laps=2): during the start
# countdown the chat line's "/ai" command adds two computer drivers, which
# take their grid places, wait through the start lights and race; the player
# stays on the grid. Once the computer drivers have finished, the Escape
# Menu's "end race" ends the race; the log must show both of them completing their second lap, the
# results both of them with two laps, and a
# screenshot is taken on the way (shot.png, kept in $TVN_SHOTS when set).
#   ai_race_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=HY3/laps=2
added() { [[ "$(grep -c "Game : computer driver .* joins" deb.log 2>/dev/null)" -ge "$1" ]]; }
for n in 1 2; do
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key t && sleep 0.5
    xdotool type --delay 50 "/ai" && xdotool key Return
    if wait_for 30 added "$n"; then break; fi
  done
  added "$n" || fail "computer driver $n was not added"
done
wait_for 600 logged "Race : green" || fail "no green light"
sleep 25
if [[ -n "${TVN_SHOTS:-}" ]] && command -v import >/dev/null; then
  import -window root "$TVN_SHOTS/ai_race.png" 2>/dev/null
fi
finished() { [[ "$(grep -c "Race : .* lap 2," deb.log 2>/dev/null)" -ge 2 ]]; }
wait_for 3000 finished || fail "the computer drivers did not finish"
end_race "race view: result"
stop_program "$pid"
code=$?
rows="$(grep -c "race view: result .*, 2 laps" deb.log)"
grep "race view: result" deb.log
if ((code != 0)); then
  echo "the program ended with $code"
  exit 1
fi
if ((rows < 2)); then
  echo "fewer than two cars completed both laps"
  exit 1
fi
