#!/usr/bin/env bash
# Runs the built program on the current X display with a one-lap race on the
# drag strip of Pellard (/track=IJ3/laps=1), its sound going to SDL's disk
# audio driver. After the green light Shift+A opens the engine sound panel
# over the race view and a click on the exhaust pulses' "on" switch (the
# panel's first source row, at the right edge of the screen) silences the
# idling engine at once: the level of what the device played drops from the
# idle engine's to silence.
#   engine_sound_editor_program_test.sh PROGRAM DATA_FOLDER TONES_TOOL
# Exits 77 (skipped) without a display or xdotool.
tones="$3"
source "$(dirname "$0")/program_test_common.sh"

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sdlaudio.raw"
start_race_to_green /track=IJ3/laps=1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key shift+a
sleep 3
played_before=$(($(stat -c %s sdlaudio.raw) / 176400))
# The switch spans x 0.93..1.0 and y -0.95..-0.9 of the interface.
xdotool mousemove --window "$window" $((WIDTH * 1965 / 2000)) $((HEIGHT * 75 / 2000)) click 1
sleep 0.5
played_after=$(($(stat -c %s sdlaudio.raw) / 176400 + 1))
sleep 3
stop_program "$pid" || exit 1
"$tones" sdlaudio.raw >tones.txt || exit 1
# Columns: start (s), level (RMS), tone (Hz).
awk -v before="$played_before" -v after="$played_after" '
  $1 >= before - 2 && $1 < before { heard += $2; n++ }
  $1 >= after { quiet += $2; m++ }
  END {
    status = 0
    if (n == 0 || heard / n < 5) { print "the engine was not heard before the switch"; status = 1 }
    if (m == 0 || quiet / m > 1) { print "the engine was still heard after the switch"; status = 1 }
    if (n && m) print "level " heard / n " before, " quiet / m " after"
    exit status
  }' tones.txt || { cat tones.txt; exit 1; }
