#!/usr/bin/env bash
# The replay check and a dedicated host without graphics start with no
# display at all: no window system, no render device. Each reaches the main
# loop, runs it, and ends whole (its log closes with "EXIT"): the hosts on
# SIGTERM, the replay check by itself with its exit code (2: no such replay).
#   headless_start_program_test.sh PROGRAM DATA_FOLDER
headless=1
source "$(dirname "$0")/program_test_common.sh"

failed=0
for mode in "/hlvc=race1" "/host=Quiet host/dedicated=nogfx" "/host=Quiet host/dedicated=invisible"; do
  rm -f deb.log
  env -u DISPLAY -u WAYLAND_DISPLAY TVN_ROOT="$work" ./tvn "$mode" </dev/null &
  pid=$!
  running() { grep -q "end of initialisation" deb.log 2>/dev/null; }
  if ! wait_for 600 running; then
    echo "$mode: the main loop was not reached; log:"
    cat deb.log 2>/dev/null
    failed=1
  fi
  if [[ "$mode" == /hlvc=* ]]; then
    wait_for 300 bash -c "! kill -0 $pid 2>/dev/null"
    stop_program "$pid"
    code=$?
    if ((code != 2)) || ! grep -q "EXIT" deb.log; then
      echo "$mode: ended with $code, not 2; log:"
      cat deb.log 2>/dev/null
      failed=1
    fi
    continue
  fi
  sleep 1 # a second of frames
  if ! stop_program "$pid" || ! grep -q "EXIT" deb.log; then
    echo "$mode: did not end whole; log:"
    cat deb.log 2>/dev/null
    failed=1
  fi
done
exit "$failed"
