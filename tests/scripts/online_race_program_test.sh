#!/usr/bin/env bash
# Two copies of the built program race each other over loopback, each on a
# virtual display of its own: A hosts (/host on a free port) and adds two
# computer drivers; B joins it from its entry screen (/mp 127.0.0.1 PORT in
# its autoexec script), finds the host's grid in its race setup, joins the
# race with its own driver and says it is ready; A says GO and both copies
# race the same 3-lap race in lock step. Once both computer drivers have
# finished, A ends the race; both logs must hold the same result rows and the
# same race checks of the session's sync checks (at least one), and no copy
# may have been put out of step.
#   online_race_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool. Not yet registered with
# ctest: on a heavily loaded machine the guest falls behind and leaves the
# race about a minute after the start (see the closing note of this branch).
source "$(dirname "$0")/program_test_common.sh"

fail() {
  echo "$1"
  for side in host:deb.log guest:b/deb.log; do
    echo "--- ${side%%:*} log:"
    tail -40 "${side#*:}" 2>/dev/null
  done
  [[ -n "${guest_pid:-}" ]] && kill "$guest_pid" 2>/dev/null
  [[ -n "${pid:-}" ]] && stop_program "$pid"
  exit 1
}

# A second virtual display for the guest, started as the shared part starts
# the host's.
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
mkdir -p b
cp -r data b/data
printf 'Welcome Z 0\nEditor Options 4\nPly Name Guesty\n' >b/cfg.txt
mkdir -p b/data/script
echo "/mp 127.0.0.1 $port" >b/data/script/autoexec.tvn

# Types a command line into the chat line of the copy on display $1.
command_on() {
  local display="$1" win
  win="$(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  DISPLAY=$display xdotool windowfocus --sync "$win" 2>/dev/null
  DISPLAY=$display xdotool key t && sleep 0.5
  DISPLAY=$display xdotool type --delay 50 "$2" && DISPLAY=$display xdotool key Return
}
count() { grep -c "$2" "$1" 2>/dev/null || true; }
at_least() { (($(count "$1" "$2") >= $3)); }

TVN_ROOT="$work" ./tvn "/host=TestHost/port=$port/usemaster=no" </dev/null &
pid=$!
wait_for 1800 logged "host: listening on port $port" || fail "the host did not listen"
wait_for 1800 at_least deb.log "setup: Harnwick" 1 || fail "the host's track did not load"
for n in 1 2; do
  for ((try = 0; try < 5; ++try)); do
    command_on "$display_a" "/ai"
    wait_for 200 at_least deb.log "Race : AI .* chose" "$n" && break
  done
  at_least deb.log "Race : AI .* chose" "$n" || fail "computer driver $n was not added"
done

(cd b && DISPLAY=$display_b TVN_ROOT="$work/b" ../tvn </dev/null >/dev/null 2>&1) &
guest_pid=$!
wait_for 1800 at_least b/deb.log "join: joined the host's session" 1 || fail "the guest did not join"
wait_for 1800 at_least b/deb.log "setup: Harnwick, .*, 3 players" 1 ||
  fail "the guest's race setup did not show the host's three drivers"
for ((try = 0; try < 5; ++try)); do
  command_on "$display_b" "/join"
  wait_for 300 at_least b/deb.log "Race : Guesty chose" 1 && break
done
at_least deb.log "Race : Guesty chose" 1 || fail "the guest's driver did not join the host's grid"
command_on "$display_b" "/ready"
sleep 3
for ((try = 0; try < 5; ++try)); do
  command_on "$display_a" "/ready"
  wait_for 300 at_least deb.log "Game : started" 1 && break
done
wait_for 1800 at_least deb.log "Race : green" 1 || fail "the host's race did not start"
wait_for 1800 at_least b/deb.log "Race : green" 1 || fail "the guest's race did not start"
grep -h "every driver is ready" deb.log b/deb.log

# Both computer drivers finish their third lap on the host.
finished() { at_least deb.log "Race : AI .* lap 3," 2; }
wait_for 9000 finished || fail "the computer drivers did not finish"
sleep 5
end_race "race view: result" || fail "the race did not end on the host"
wait_for 1200 at_least b/deb.log "race view: result" 1 || fail "the race did not end on the guest"
sleep 2
results() { grep -o "race view: result.*" "$1" | sort; }
checks() { grep -o "sync: net frame .*" "$1"; }
diff <(results deb.log) <(results b/deb.log) || fail "the results differ"
[[ -n "$(results deb.log)" ]] || fail "no results"
common="$(comm -12 <(checks deb.log | sort) <(checks b/deb.log | sort) | wc -l)"
frames_host="$(checks deb.log | awk '{print $4}' | sort -u)"
frames_guest="$(checks b/deb.log | awk '{print $4}' | sort -u)"
shared="$(comm -12 <(echo "$frames_host") <(echo "$frames_guest") | wc -l)"
((shared >= 1)) || fail "no sync check ran on both copies"
((common == shared)) || fail "the race checks differ"
if grep -q "OOS\|Lost synchronisation\|Initial synchronisation failed" deb.log b/deb.log; then
  fail "a copy was out of step"
fi
results deb.log
echo "$shared race checks alike"
kill "$guest_pid" 2>/dev/null
stop_program "$pid" || exit 1
