#!/usr/bin/env bash
# Runs the built program on the current X display through a default training
# lesson: the entry screen's "Training" row opens "Select Lesson", "first
# lesson" opens the free practice lesson and "GO" starts its session; Escape
# during the start countdown ends it at once, back to the objective with no
# evaluation; the second start runs past the green light, and Escape then
# ends it with its evaluation: passed at the PRO standard, stored in the
# driver's profile. Its replay plays under the result page until "next
# lesson" opens the lap lesson, which starts with its layout and, ended
# before the finish, is not passed; Escape in its replay ends the lesson. Screenshots of the list, the lesson, the result over
# the replay and the lap lesson go to $TVN_SHOTS when set.
#   lesson_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

click_at() {
  local geometry w h x y
  geometry=$(xdotool getwindowgeometry --shell "$window")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  x=$(awk -v v="$1" -v s="$w" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  y=$(awk -v v="$2" -v s="$h" 'BEGIN { printf "%d", (v + 1) / 2 * s }')
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
# Clicks at $1 $2 until the log gains a line matching $3.
click_until() {
  local before
  before=$(count "$3")
  for ((try = 0; try < 5; ++try)); do
    click_at "$1" "$2"
    if wait_for 50 bash -c "(( \$(grep -c '$3' deb.log) > $before ))"; then return 0; fi
  done
  fail "no '$3'"
}
escape_until() {
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key Escape
    if wait_for 30 logged "$1"; then return 0; fi
  done
  fail "Escape gave no '$1'"
}
shot() {
  if [[ -n "${TVN_SHOTS:-}" ]] && command -v import >/dev/null; then
    import -window root "$TVN_SHOTS/$1.png" 2>/dev/null
  fi
}

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 600 logged "entry screen" || fail "no entry screen"
click_until 0.6 -0.31 "training: 5 lessons"
shot lesson_list
click_until 0.88 0.93 "lesson: Free Practice opened"
shot lesson_objective

# Ended during the countdown: no evaluation.
click_until 0.88 0.93 "lesson: Free Practice started"
wait_for 1800 logged "Game : started" || fail "the lesson's game did not start"
escape_until "lesson: ended at step .*, state 2"
wait_for 300 bash -c "(( \$(grep -c 'Exit : delete' deb.log) >= 1 ))" || fail "the game did not end"
sleep 2
logged "lesson: Congratulations" && fail "an early end was evaluated"

# Past the green light: the session counts, and free practice passes.
click_until 0.88 0.93 "lesson: Free Practice started"
wait_for 1800 bash -c "(( \$(grep -c 'Race : green' deb.log) >= 1 ))" || fail "no green light"
sleep 3
escape_until "lesson: ended at step .*, state 3"
wait_for 300 logged "lesson: For this lesson, your standard is : PRO" || fail "no evaluation"
logged "lesson: Congratulations!  You passed the test!" || fail "not passed"
[[ -f data/misc/unnamed.ply ]] || fail "the profile was not saved"

# The lesson's replay plays under the result page; "next lesson" ends it,
# deletes it and opens the lap lesson, whose layout loads with its race.
wait_for 300 logged "lesson: replay" || fail "no replay after the lesson"
logged "Replay : the lesson's replay" || fail "the replay did not start"
(( $(count "Exit : delete") == 1 )) || fail "the lesson's game closed before its replay"
logged "replay view: " && fail "the replay opened a view of its own"
sleep 3
shot lesson_result
click_until 0.88 0.93 "lesson: First Lap opened"
[[ -e data/spr/temp_spr.spr ]] && fail "the lesson's replay was kept"
sleep 1
shot lap_objective
greens=$(count "Race : green")
click_until 0.88 0.93 "lesson: First Lap started"
logged "lesson: layout HY1_first_lap, 2 objects, [1-9][0-9]* circles" || fail "no lesson layout"
wait_for 1800 bash -c "(( \$(grep -c 'Race : green' deb.log) > $greens ))" || fail "no green light"
sleep 2
shot lap_running
escape_until "lesson: ended at step .*, state 3"
wait_for 300 logged "lesson: You didn't finish the course!" || fail "an unfinished lap was not failed"
wait_for 1800 bash -c "(( \$(grep -c \"Replay : the lesson's replay\" deb.log) >= 2 ))" || fail "no second replay"
sleep 2
escape_until "lesson: First Lap closed"
[[ -e data/spr/temp_spr.spr ]] && fail "the lesson's replay was kept"
stop_program "$pid" || exit 1
