#!/usr/bin/env bash
# Runs the built program on the current X display with a one-lap race on the
# drag strip of Pellard (/track=IJ3/laps=1), its sound going to SDL's disk
# audio driver: after the start lights, first gear (S) and the held throttle
# (the left mouse button) rev the player's car (the first of the car table,
# Karvel Pica: four cylinders, rev limit 6800 rpm) up to its limiter, which
# cuts in at 0.99 of the limit. What the program played is read back a
# quarter second at a time: the engine is heard while the car waits, its
# tone rises with the engine speed under throttle and settles on the firing
# rate at the limiter, 4 x 6732 rpm / 120 = 224.4 Hz.
#   race_sound_program_test.sh PROGRAM DATA_FOLDER TONES_TOOL
# Exits 77 (skipped) without a display or xdotool.
tones="$3"
source "$(dirname "$0")/program_test_common.sh"

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sdlaudio.raw"
start_race_to_green /track=IJ3/laps=1
logged "race view: .* car Karvel Pica" || fail "the player's car is not the first of the table"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
xdotool keydown s && sleep 0.3 && xdotool keyup s
xdotool mousedown 1
sleep 5
xdotool mouseup 1
sleep 1
stop_program "$pid" || exit 1

[[ -s sdlaudio.raw ]] || { echo "nothing was played"; exit 1; }
"$tones" sdlaudio.raw >tones.txt || exit 1
# Columns: start (s), level (RMS), tone (Hz). The engine comes up to its
# limiter through a rising tone; a window across a gear change can read a
# stray peak (twice the true tone), so the highest tone counts only where the
# window before it read at least 0.9 of it. Under a busy machine the disk
# driver takes its samples slowly and the limiter may fill one window only.
awk '
  $2 >= 5 && $2 < 100 { waiting++ }
  $2 >= 500 {
    loud++; if (low == 0 || $3 < low) low = $3
    if (previous >= 0.9 * $3 && $3 > high) high = $3
    previous = $3; next
  }
  { previous = 0 }
  END {
    status = 0
    if (waiting < 4) { print "the engine was not heard before the throttle"; status = 1 }
    if (loud < 8) { print "the throttle was heard for " loud / 4 " s"; status = 1 }
    if (low > 0.6 * high) { print "the tone did not rise: " low " .. " high " Hz"; status = 1 }
    if (high < 224.4 * 0.98 || high > 224.4 * 1.02) {
      print "the highest tone " high " Hz is not the limiter firing rate 224.4 Hz"; status = 1
    }
    print "engine tone " low " .. " high " Hz over " loud / 4 " s of throttle"
    exit status
  }' tones.txt || { cat tones.txt; exit 1; }
