#!/usr/bin/env bash
# A dedicated host without graphics serves a join: copy A runs with no
# display and no render device (/host with dedicated=nogfx) and listens on
# its game port; copy B, on the test's virtual display, joins it with the mp
# command of its autoexec script. A's message lines show the guest connected
# and B's log the join done.
#   dedicated_join_program_test.sh PROGRAM DATA_FOLDER
source "$(dirname "$0")/program_test_common.sh"

port="$(free_port)"
((port > 0)) || { echo "no free port"; exit 1; }

# The host has a folder of its own; both copies log their message lines.
mkdir -p host/data/script data/script
cp -r data/. host/data/
cp cfg.txt host/cfg.txt
printf '/log msgs.txt\n' >host/data/script/autoexec.tvn
printf 'Ply Name Guesty\n' >>cfg.txt
printf '/log msgs.txt\n/mp 127.0.0.1 %d\n' "$port" >data/script/autoexec.tvn

(cd host && exec env -u DISPLAY -u WAYLAND_DISPLAY TVN_ROOT="$work/host" ../tvn \
  "/host=Quiet host/dedicated=nogfx/port=$port/usemaster=no" </dev/null) &
host_pid=$!
listening() { grep -q "host: listening on port $port" host/deb.log 2>/dev/null; }
if ! wait_for 600 listening; then
  echo "the dedicated host did not listen; log:"
  cat host/deb.log 2>/dev/null
  stop_program "$host_pid"
  exit 1
fi

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
joined() { grep -q "join: joined as connection" deb.log 2>/dev/null; }
seen() { grep -q "Guesty connected" host/msgs.txt 2>/dev/null; }
failed=0
if ! wait_for 1200 joined || ! wait_for 100 seen; then
  echo "the guest did not join the dedicated host; guest log:"
  cat deb.log msgs.txt 2>/dev/null
  echo "host log:"
  cat host/deb.log host/msgs.txt 2>/dev/null
  failed=1
fi
stop_program "$pid" || failed=1
stop_program "$host_pid" || failed=1
grep -q "EXIT" host/deb.log || { echo "the host did not end whole"; failed=1; }
exit "$failed"
