#!/usr/bin/env bash
# Runs the built program on the current X display with command lines a new
# user may type: an invalid one shows its error box and also writes the text
# to standard error (read here while the box is still up; Return closes it and
# the program ends with a failure); a reversed track code for a configuration
# that cannot be reversed starts normally and says so in a message line, which
# the second log named on the same command line records while deb.log goes
# on too.
#   command_line_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

status=0

TVN_ROOT="$work" ./tvn /nosuchoption=1 </dev/null 2>stderr.txt &
pid=$!
said() { grep -q "Parameter 1 is invalid" stderr.txt 2>/dev/null; }
if ! wait_for 300 said; then
  echo "standard error does not say why the program ends:"
  cat stderr.txt
  status=1
fi
# The box has no name; it is the one window on the display beside the root
# window, which the search lists first.
box=""
box_shown() {
  local windows
  windows="$(xdotool search --onlyvisible --maxdepth 1 --name "" 2>/dev/null)"
  (($(wc -l <<<"$windows") >= 2)) && box="$(tail -1 <<<"$windows")"
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
if ended; then
  echo "the program ended without showing its error box"
  status=1
elif wait_for 300 box_shown; then
  for ((try = 0; try < 5; ++try)); do
    timeout 5 xdotool windowfocus "$box" 2>/dev/null
    sleep 0.3
    timeout 5 xdotool key Return
    if wait_for 50 ended; then break; fi
  done
else
  echo "no error box came up"
fi
if ended; then
  wait "$pid"
  code=$?
  if ((code == 0)); then
    echo "an invalid command line ended with exit code 0"
    status=1
  fi
else
  echo "the error box did not close"
  kill -9 "$pid" 2>/dev/null
  status=1
fi

rm -f deb.log run.log
TVN_ROOT="$work" ./tvn /track=IJ1R/log=run.log </dev/null &
pid=$!
notice() { grep -q "Track IJ1 cannot be driven reversed" run.log 2>/dev/null; }
if ! wait_for 600 notice; then
  echo "no message line about the reversed direction; log:"
  cat run.log 2>/dev/null
  status=1
fi
# deb.log goes on beside the named log: the start-up after the command line.
if ! grep -q "human system" deb.log 2>/dev/null; then
  echo "deb.log stopped at the /log option; deb.log:"
  cat deb.log 2>/dev/null
  status=1
fi
stop_program "$pid" || status=1
exit "$status"
