#!/usr/bin/env bash
# A dedicated host without graphics takes its commands on standard input: in
# a terminal (a pseudo-terminal made by script) it writes its page with its
# status and name, and a typed "/laps 5" sets the race length; the host's log
# shows the new settings.
#   dedicated_page_program_test.sh PROGRAM DATA_FOLDER
headless=1
source "$(dirname "$0")/program_test_common.sh"
command -v script >/dev/null || { echo "no script command"; exit 77; }

port="$(free_port)"
((port > 0)) || { echo "no free port"; exit 1; }

mkfifo keys
# The writer stays open until the test ends, so the host's input does not end.
exec 3<>keys
env -u DISPLAY -u WAYLAND_DISPLAY TVN_ROOT="$work" \
  script -qfc "./tvn '/host=Paged host/dedicated=nogfx/port=$port/usemaster=no'" page.txt <keys \
  >/dev/null 2>&1 &
pid=$!
listening() { grep -q "host: listening on port $port" deb.log 2>/dev/null; }
paged() { grep -q "Status : ON LINE" page.txt 2>/dev/null && grep -q "Paged host" page.txt; }
laps() { grep -q "Race settings : qualifying [0-9]*, length 5," deb.log 2>/dev/null; }
failed=0
if ! wait_for 600 listening || ! wait_for 100 paged; then
  echo "the dedicated host did not show its page; log and page:"
  cat deb.log page.txt 2>/dev/null
  failed=1
fi
printf '/laps 5' >&3
typed() { grep -q "> /laps 5" page.txt 2>/dev/null; }
((failed == 0)) && ! wait_for 50 typed && { echo "the command line was not shown"; failed=1; }
printf '\r' >&3
if ((failed == 0)) && ! wait_for 100 laps; then
  echo "the typed command did not reach the host; log:"
  cat deb.log
  failed=1
fi
printf '/exit\r' >&3
wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || { kill "$pid" 2>/dev/null; failed=1; }
exec 3>&-
exit "$failed"
