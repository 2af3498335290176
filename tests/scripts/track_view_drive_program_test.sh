#!/usr/bin/env bash
# Runs the built program on the current X display on the track view of a
# track named on the command line, where the player's car stands on the first
# grid place in neutral. With the default controls, a quick tap of shift up
# (S, down and up again within one frame) puts it in first gear (the automatic
# gears take over from there) and the throttle (the left mouse button, the
# pointer in the middle of the window so that the mouse steering stays
# straight) drives it up the start straight. Escape closes the view, which
# logs how far the car ended ahead of its grid place; the program must then
# end cleanly (under the sanitizer a leak fails its exit).
#   track_view_drive_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

# Runs the program, taps shift up, holds the throttle for $1 seconds and prints
# the distance the closing view logged; fails when the view or the line did
# not come.
drive() {
  local seconds="$1"
  rm -f deb.log
  TVN_ROOT="$work" ./tvn /track=UO1 </dev/null &
  local pid=$!
  local window=""
  driving() { grep -q "track view: driving" deb.log 2>/dev/null; }
  ended() { grep -q "the car ended" deb.log 2>/dev/null; }
  local ok=0
  if wait_for 600 find_window && wait_for 1800 driving; then
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
    xdotool key --delay 0 s
    xdotool mousedown 1
    sleep "$seconds"
    xdotool mouseup 1
    # Escape closes the view; a lost key is sent again.
    for ((try = 0; try < 5; ++try)); do
      xdotool windowfocus --sync "$window" 2>/dev/null
      xdotool key Escape
      if wait_for 50 ended; then
        ok=1
        break
      fi
    done
  fi
  # Closed as the desktop closes it; the sanitizer build fails the exit on a
  # leak.
  stop_program "$pid"
  local code=$?
  if ((ok == 1 && code != 0)); then
    echo "the program ended with $code" >&2
    return 1
  fi
  if ((ok == 0)); then
    echo "no car on the track view, or it did not close; log:" >&2
    cat deb.log >&2 2>/dev/null
    return 1
  fi
  sed -n 's/.*the car ended \(-\?[0-9.]*\) m ahead of its grid place.*/\1/p' deb.log | head -1
}

moved="$(drive 5)" || exit 1
echo "with the throttle held for 5 s the car ended $moved m ahead of its grid place"
if ! awk -v d="$moved" 'BEGIN { exit !(d > 10) }'; then
  echo "the car did not drive off"
  exit 1
fi
