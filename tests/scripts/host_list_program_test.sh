#!/usr/bin/env bash
# The List of Hosts against a fake master server on loopback (fake_master.py,
# beside this script): copy A, a dedicated host without a display, registers
# with the master; copy B, on the test's virtual display, opens Multiplayer
# -> List of Hosts, receives the master's 40 hosts in three pages, probes
# them (the fake hosts answer, one claims 49 connections, one refuses, one
# stays silent) and shows the table; B enters the meeting room and sends a
# chat line, which comes back, and asks who is on A; a click on A's name
# tells the room, joins A through the master's ticket, and B's race setup
# shows A's session.
#   host_list_program_test.sh PROGRAM DATA_FOLDER
# Screenshots go to $TVN_SHOTS when it is set.
source "$(dirname "$0")/program_test_common.sh"
script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v python3 >/dev/null || { echo "no python3"; exit 77; }

fail() {
  echo "$1"
  for f in master.txt host/deb.log host/msgs.txt deb.log msgs.txt; do
    echo "--- $f:"
    tail -40 "$f" 2>/dev/null
  done
  [[ -n "${host_pid:-}" ]] && stop_program "$host_pid"
  [[ -n "${pid:-}" ]] && stop_program "$pid"
  [[ -n "${master_pid:-}" ]] && kill "$master_pid" 2>/dev/null
  exit 1
}

master_port="$(free_port)"
port="$(free_port)"
((master_port > 0 && port > 0)) || fail "no free port"
python3 "$script_dir/fake_master.py" "$master_port" master.ready >master.txt 2>&1 &
master_pid=$!
wait_for 100 test -s master.ready || fail "the fake master did not start"

mkdir -p host/data/script data/script
cp -r data/. host/data/
printf 'Welcome Z 0\nEditor Options 4\nMaster Server 127.0.0.1\nMaster Port %d\n' \
  "$master_port" >host/cfg.txt
printf '/log msgs.txt\n' >host/data/script/autoexec.tvn
printf 'Ply Name Guesty\nMaster Server 127.0.0.1\nMaster Port %d\nMP Filter 0\n' "$master_port" >>cfg.txt
printf '/log msgs.txt\n' >data/script/autoexec.tvn

(cd host && exec env -u DISPLAY -u WAYLAND_DISPLAY TVN_ROOT="$work/host" ../tvn \
  "/host=AAA Real Host/dedicated=nogfx/port=$port/usemaster=yes" </dev/null) &
host_pid=$!
registered() { grep -q "host: registered with the master server" host/deb.log 2>/dev/null; }
wait_for 600 registered || fail "the host did not register"

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 600 logged "entry screen" || fail "no entry screen"
sleep 2
open_host_list
wait_for 600 logged "hosts: 40 listed" || fail "the probes did not end"
grep "hosts: 40 listed" deb.log
# 37 answer, the crowded and the silent host count as no reply, one refuses;
# a loaded machine may see a probe run out of time, which counts as no reply.
counts="$(grep -o "hosts: 40 listed, .*" deb.log | head -1)"
joinable="$(sed -n 's/.*, \([0-9]*\) can join.*/\1/p' <<<"$counts")"
silent="$(sed -n 's/.*, \([0-9]*\) no reply.*/\1/p' <<<"$counts")"
[[ "$counts" == *", 1 refused" ]] && ((joinable + silent == 39 && silent >= 2 && joinable >= 30)) ||
  fail "the counts differ: $counts"
grep -q "next page asked" master.txt || fail "the list did not come in pages"
(($(grep -c "next page asked" master.txt) == 2)) || fail "not two further page requests"
grep -q "fake host 36 named" master.txt || fail "the crowded host was not asked its name"
! grep -q "fake host 36 pinged" master.txt || fail "the crowded host was pinged"
keep_shot host_list 1

# The meeting room: the list comes again over the room's link, the room's
# users and a greeting show, and a typed line goes to the room and back.
for ((try = 0; try < 5; ++try)); do
  click_at 0.76 0.555
  wait_for 50 logged "hosts: entering the meeting room" && break
done
logged "hosts: entering the meeting room" || fail "the meeting room did not open"
wait_for 300 grep -q "room entered by Guesty" master.txt || fail "the room was not asked for"
listed_twice() { (($(grep -c "hosts: 40 listed" deb.log) >= 2)); }
wait_for 600 listed_twice || fail "the room's list did not come"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Return && sleep 1
xdotool type --delay 50 "hello room" && xdotool key Return
wait_for 100 grep -q "room chat from Guesty: hello room" master.txt || fail "the room's chat line did not go"
keep_shot meeting_room 2

# The "?" of the second row (AAA Real Host unless a loaded machine left it
# without a reply) shows who is on that host in the room.
for ((try = 0; try < 5; ++try)); do
  click_at 0.69 -0.56
  wait_for 50 logged "hosts: asking who is on" && break
done
logged "hosts: asking who is on" || fail "the host's ? did nothing"
wait_for 100 grep -q "room: host users asked for port" master.txt ||
  fail "the master was not asked for the host's users"
keep_shot host_users 2

# AAA Real Host sorts first after the refused group: the second row.
for ((try = 0; try < 5; ++try)); do
  click_at -0.6 -0.56
  wait_for 50 logged "hosts: joining AAA Real Host" && break
done
logged "hosts: joining AAA Real Host" || fail "the click on the host's name did nothing"
keep_shot join_form 1
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Return
wait_for 600 logged "join: joined the host's session" || fail "the guest did not join"
grep -q "makes its way to a host" master.txt || fail "the room was not told of the join"
grep -q "JOK ticket" master.txt || fail "the host did not answer the announcement"
keep_shot joined 2
wait_for 50 grep -q "Guesty connected" host/msgs.txt || fail "the host did not see the guest"
cat master.txt
kill "$master_pid" 2>/dev/null
stop_program "$pid" || exit 1
stop_program "$host_pid" || exit 1
