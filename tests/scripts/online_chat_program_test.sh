#!/usr/bin/env bash
# Chat between two copies of the built program over loopback, each on a
# virtual display of its own: A hosts (/host on a free port, guests may not
# choose the race settings), B joins it from its entry screen. A line typed on
# either copy must reach the other one's message lines (both copies keep them
# in a second log), and B's typed "/laps 7" runs on the host for B, which has
# no right to it: B is told why and the race length stays. B races under A's
# rules, from the join and from a rule A changes with a typed command.
#   online_chat_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

fail() {
  echo "$1"
  for side in host:chat.log guest:b/chat.log; do
    echo "--- ${side%%:*} message lines:"
    tail -20 "${side#*:}" 2>/dev/null
  done
  [[ -n "${guest_pid:-}" ]] && kill "$guest_pid" 2>/dev/null
  [[ -n "${pid:-}" ]] && stop_program "$pid"
  exit 1
}

: >"$work/display_b"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display_b" >/dev/null 2>&1 &
display_b_pid=$!
trap '[[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; kill "$display_b_pid" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 300; ++i)); do
  IFS= read -r number_b <"$work/display_b" && break
  sleep 0.1
done
[[ "${number_b:-}" =~ ^[0-9]+$ ]] || fail "the guest's virtual display did not start"
display_a="$DISPLAY"
display_b=":$number_b"

port="$(free_port)"
((port > 0)) || fail "no free port"

printf 'Welcome Z 0\nEditor Options 4\nPly Name Hosty\n' >cfg.txt
mkdir -p data/script b
printf '/log chat.log\n' >data/script/autoexec.tvn
cp -r data b/data
printf 'Welcome Z 0\nEditor Options 4\nPly Name Guesty\n' >b/cfg.txt
printf '/log chat.log\n/mp 127.0.0.1 %s\n' "$port" >b/data/script/autoexec.tvn

# Types a line into the chat line of the copy on display $1 until its own
# message lines ($3) hold the text $4 (a guest's refused command shows only
# the host's answer).
say_on() {
  local display="$1" line="$2" log="$3" expect="$4" win
  has() { grep -qF -- "$expect" "$log" 2>/dev/null; }
  for ((try = 0; try < 5; ++try)); do
    win="$(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
    DISPLAY=$display xdotool windowfocus --sync "$win" 2>/dev/null
    DISPLAY=$display xdotool key t && sleep 0.7
    DISPLAY=$display xdotool type --delay 60 "$line" && DISPLAY=$display xdotool key Return
    wait_for 100 has && return 0
  done
  return 1
}
count() { grep -c "$2" "$1" 2>/dev/null || true; }
at_least() { (($(count "$1" "$2") >= $3)); }

TVN_ROOT="$work" ./tvn "/host=TestHost/port=$port/usemaster=no/select=no/mustpit=yes/canreset=yes" </dev/null &
pid=$!
wait_for 1800 logged "host: listening on port $port" || fail "the host did not listen"
wait_for 1800 at_least deb.log "setup: Harnwick" 1 || fail "the host's track did not load"
(cd b && DISPLAY=$display_b TVN_ROOT="$work/b" ../tvn </dev/null >/dev/null 2>&1) &
guest_pid=$!
wait_for 1800 at_least b/deb.log "join: joined the host's session" 1 || fail "the guest did not join"
# The guest races under the host's rules: votes, mid-race joins, pit stops
# and resets, and no track choice.
grep -q "join: host rules 0E1, cars FFFFF" b/deb.log || fail "the guest did not get the host's rules"
sleep 2

say_on "$display_a" "hello from the host" chat.log "hello from the host" ||
  fail "the host's line was not shown on the host"
wait_for 300 at_least b/chat.log "Hosty .*hello from the host" 1 ||
  fail "the host's line did not reach the guest"
say_on "$display_b" "hi from the guest" b/chat.log "hi from the guest" ||
  fail "the guest's line was not shown on the guest"
wait_for 300 at_least chat.log "Guesty .*hi from the guest" 1 ||
  fail "the guest's line did not reach the host"
say_on "$display_b" "/laps 7" b/chat.log "You do not have admin rights" ||
  fail "the guest was not told that it may not change the laps"
sleep 1
if grep -q "laps 7\|race 7 laps" chat.log deb.log; then fail "the guest's command changed the laps"; fi
# A rule changed by a host command reaches the guest.
say_on "$display_a" "/mustpit no" deb.log "Race : host rules 0A1" ||
  fail "the host's rule did not change on the host"
wait_for 300 at_least b/deb.log "Race : host rules 0A1" 1 ||
  fail "the host's changed rule did not reach the guest"
kill "$guest_pid" 2>/dev/null
stop_program "$pid" || exit 1
