#!/usr/bin/env bash
# Starts the built program on the current X display and ends it by signal:
# a plain start logs no error line on its way to the entry screen; with an
# invalid command line its error box waits for the user, and SIGTERM or
# SIGINT must still end it. A display server that can't be reached ends
# the start with its message on standard error and the reason in the log,
# and no crash.
#   start_and_stop_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

status=0
TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
started() { grep -q "end of initialisation" deb.log 2>/dev/null; }
if ! wait_for 600 find_window || ! wait_for 600 started; then
  echo "the program did not start; log:"
  cat deb.log 2>/dev/null
  stop_program "$pid"
  exit 1
fi
sleep 1
stop_program "$pid" || status=1
errors="$(grep -Ei "can't open|invalid|too big|could not|error|fail|bug" deb.log)"
if [[ -n "$errors" ]]; then
  echo "a plain start logged errors:"
  echo "$errors"
  status=1
fi

# The box names no process: it is the window that comes up after the log's
# error line.
windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l; }
for signal in TERM INT; do
  rm -f deb.log
  before=$(windows)
  TVN_ROOT="$work" ./tvn /nosuchoption=1 </dev/null &
  pid=$!
  refused() { grep -q "Parameter 1 is invalid" deb.log 2>/dev/null; }
  box() { (($(windows) > before)); }
  if ! wait_for 600 refused || ! wait_for 600 box; then
    echo "no error box came up"
    kill -9 "$pid" 2>/dev/null
    exit 1
  fi
  kill -s "$signal" "$pid"
  if ! wait_for 300 bash -c "! kill -0 $pid 2>/dev/null"; then
    echo "SIG$signal did not end the program while its error box was up"
    kill -9 "$pid" 2>/dev/null
    status=1
  fi
  wait "$pid" 2>/dev/null
  gone() { (($(windows) <= before)); }
  if ! wait_for 300 gone; then
    echo "the error box stayed up after SIG$signal"
    status=1
  fi
done

rm -f deb.log
DISPLAY=:unreachable TVN_ROOT="$work" timeout 60 ./tvn </dev/null >out.txt 2>&1
code=$?
if ((code != 1)) || ! grep -q "Could not detect any suitable screen modes" out.txt ||
  ! grep -q "no display: " deb.log; then
  echo "without a reachable display the program ended with $code:"
  cat out.txt deb.log
  status=1
fi
exit "$status"
