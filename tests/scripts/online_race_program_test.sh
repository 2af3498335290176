#!/usr/bin/env bash
# Copies of the built program race each other over loopback, each on a
# virtual display of its own: A hosts (/host on a free port, with the track
# of RACE_TRACK) and adds two computer drivers; the guests (B, and C to I
# with RACE_GUESTS up to 8) join it from their entry screens (/mp 127.0.0.1 PORT in
# their autoexec scripts), find the host's grid in their race setups, join
# the race with their own drivers and say they are ready; A sets RACE_LAPS
# laps and says GO, and all copies race the same race in lock step. Once
# both computer drivers have finished, A ends the race; every log must hold
# the same result rows and the same race checks of the session's sync
# checks, no copy may have been put out of step, and the host's cars must
# move on the guests. With SHOTS set to a folder, screenshots of every copy
# racing and of the results are kept there.
#   online_race_program_test.sh PROGRAM DATA_FOLDER
# With RACE_JOIN_LATE set, the guests join once the host's race has started:
# each takes the race under way as it stands and watches it to the end.
# With RACE_WATCH set, the guests join before the race but put no driver on
# the grid and watch the race (a long grid of cars nobody drives would stand
# in the computer drivers' way).
# RACE_TRACK (default HY3, the 357 m car park circuit) and RACE_LAPS
# (default 3, about a minute of racing) set the race; the soak benchmark
# (benchmarks/online_race_soak.sh) runs it for about ten minutes. The last
# lines say how long the race ran and how many sync checks all copies made.
# With RACE_TELVEX set, the host and guest B each open a control port
# (/telvex=PORT) with a control client on it that takes the car packets; the
# host's driver stays off the grid and B brings a computer driver instead of
# its own, so a car driven on each copy moves. Each client must hear of the
# other copy's connection and its players (the host's as they join, B's by
# asking once B has joined) and see those players' cars move in the car
# packets.
# With RACE_STEWARD set (and two guests), the host also runs the
# session: in the race it gives B a drive-through penalty and AI 1 a time
# penalty that every guest shows (and AI 1's result holds), a chat line of
# the host's and one of B's reach every other copy;
# after the race it changes the track and the laps, which every guest
# follows, and B's kick button on its race setup starts a vote against the
# last guest that the host's key 1 completes: that guest leaves every copy.
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
source "$(dirname "$0")/telvex_client.sh"

track="${RACE_TRACK:-HY3}"
laps="${RACE_LAPS:-3}"
guests=(b c d e f g h i)
names=(Guesty Guestz Guestx Guestw Guestv Guestu Guestt Guestq)
guests=("${guests[@]:0:${RACE_GUESTS:-1}}")
telvex="${RACE_TELVEX:-}"
declare -A guest_pid display_pids display_of control_port client_fd
client_pids=()

fail() {
  echo "$1"
  for side in . "${guests[@]}"; do
    echo "--- ${side/#./host} log and messages:"
    grep -v "sync: " "$side/deb.log" 2>/dev/null | tail -30
    tail -15 "$side/msgs.log" 2>/dev/null
  done
  for g in "${guests[@]}"; do [[ -n "${guest_pid[$g]:-}" ]] && kill "${guest_pid[$g]}" 2>/dev/null; done
  for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null; done
  [[ -n "${pid:-}" ]] && stop_program "$pid"
  exit 1
}

# A virtual display for each guest, started as the shared part starts the
# host's.
trap '[[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; for p in "${display_pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
for g in "${guests[@]}"; do
  : >"$work/display_$g"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display_$g" >/dev/null 2>&1 &
  display_pids[$g]=$!
  number_g=""
  for ((i = 0; i < 300; ++i)); do
    IFS= read -r number_g <"$work/display_$g" && break
    sleep 0.1
  done
  [[ "${number_g:-}" =~ ^[0-9]+$ ]] || fail "guest $g's virtual display did not start"
  display_of[$g]=":$number_g"
done
display_a="$DISPLAY"

port="$(free_port)"
((port > 0)) || fail "no free port"
if [[ -n "$telvex" ]]; then
  for side in . b; do
    control_port[$side]="$(free_port)"
    while [[ "${control_port[$side]}" == "$port" || "${control_port[.]}" == "${control_port[b]:-}" ]]; do
      control_port[$side]="$(free_port)"
    done
    ((control_port[$side] > 0)) || fail "no free port"
  done
fi
# The command line's control port option of the copy in folder $1, if any,
# into the array options.
telvex_option() {
  options=()
  [[ -z "${control_port[$1]:-}" ]] || options=("/telvex=${control_port[$1]}")
}
# A control client on the port of the copy in folder $1, once it is open: it
# asks for the car packets every half second, answers for itself every 20 s
# (the server drops a client silent for 70 s) and keeps all it hears in
# $1/client.vx.
start_client() {
  local root="$1" fd
  open() { grep -q "Telvex : open on 127.0.0.1 port ${control_port[$root]}" "$root/deb.log" 2>/dev/null; }
  wait_for 1800 open || fail "the control port of $root did not open"
  exec {fd}<>"/dev/tcp/127.0.0.1/${control_port[$root]}" || fail "no control client on $root"
  vx_init 0 0x20 500 Watcher 1>&"$fd"
  cat <&"$fd" >"$root/client.vx" &
  client_pids+=($!)
  (while sleep 20; do bytes 4 3 0 0 || exit; done) 1>&"$fd" 2>/dev/null &
  client_pids+=($!)
  client_fd[$root]=$fd
}

# With RACE_STEWARD the cars carry their drivers' names and lags.
tags=""
[[ -z "${RACE_STEWARD:-}" ]] || tags='Show Names 2\n'
printf "Welcome Z 0\nEditor Options 4\n${tags}Ply Name Hosty\n" >cfg.txt
for ((i = 0; i < ${#guests[@]}; ++i)); do
  g="${guests[$i]}"
  mkdir -p "$g"
  cp -r data "$g/data"
  printf "Welcome Z 0\nEditor Options 4\n${tags}Ply Name %s\n" "${names[$i]}" >"$g/cfg.txt"
  mkdir -p "$g/data/script"
  printf '/log msgs.log\n/mp 127.0.0.1 %s\n' "$port" >"$g/data/script/autoexec.tvn"
done

# Types a command line into the chat line of the copy on display $1.
command_on() {
  local display="$1" win
  win="$(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  DISPLAY=$display timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null
  DISPLAY=$display xdotool key t && sleep 0.5
  DISPLAY=$display xdotool type --delay 50 "$2" && DISPLAY=$display xdotool key Return
}
count() {
  local n
  n="$(grep -c "$2" "$1" 2>/dev/null)"
  echo "${n:-0}"
}
at_least() { (($(count "$1" "$2") >= $3)); }
# A screenshot of the copy on display $1 (its root folder $2) as $3.png.
shot_of() {
  [[ -n "${SHOTS:-}" ]] || return 0
  local display="$1" root="$2" win before try
  before=$(compgen -G "$root/data/shots/*.bmp" | wc -l)
  more() { (($(compgen -G "$root/data/shots/*.bmp" | wc -l) > before)); }
  win="$(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  [[ -n "$win" ]] || return 0
  for ((try = 0; try < 3; ++try)); do
    DISPLAY=$display timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null
    DISPLAY=$display xdotool key ctrl+s
    wait_for 50 more && break
  done
  more || return 0
  mkdir -p "$SHOTS"
  /usr/bin/convert "$(ls -t "$root"/data/shots/*.bmp | head -1)" "$SHOTS/$3.png" 2>/dev/null
}

telvex_option .
# More than two guests need more connections and cars than a host allows
# by default.
room=""
((${#guests[@]} > 2)) && room="/maxguests=${#guests[@]}/carsmax=$((${#guests[@]} + 3))"
TVN_ROOT="$work" ./tvn "/host=TestHost/port=$port/usemaster=no/track=$track/log=msgs.log$room" \
  "${options[@]}" </dev/null &
pid=$!
wait_for 1800 logged "host: listening on port $port" || fail "the host did not listen"
echo "the host listens on port $port"
[[ -z "$telvex" ]] || start_client .
wait_for 1800 at_least deb.log "setup: " 1 || fail "the host's track did not load"
# The host's own driver, who never drives here, takes its grid place behind
# the computer drivers: it leaves the grid and joins it again after them, so
# no computer driver starts behind a car that stands (with control clients it
# stays off the grid, so the guest's computer driver starts behind none).
for ((try = 0; try < 5; ++try)); do
  command_on "$display_a" "/spec"
  wait_for 200 at_least deb.log "Race : Hosty leaves the grid" 1 && break
done
at_least deb.log "Race : Hosty leaves the grid" 1 || fail "the host's driver did not leave the grid"
for n in 1 2; do
  for ((try = 0; try < 5; ++try)); do
    command_on "$display_a" "/ai"
    wait_for 200 at_least deb.log "Race : AI .* chose" "$n" && break
  done
  at_least deb.log "Race : AI .* chose" "$n" || fail "computer driver $n was not added"
done
for ((try = 0; try < 5 && !${#telvex}; ++try)); do
  command_on "$display_a" "/join"
  wait_for 200 at_least deb.log "Race : Hosty chose" 1 && break
done
[[ -n "$telvex" ]] || at_least deb.log "Race : Hosty chose" 1 ||
  fail "the host's driver did not join the grid again"
command_on "$display_a" "/laps $laps"
sleep 2

# Each guest joins the host's session; before the race it takes a place on
# the grid and says it is ready.
start_guest() {
  local g="$1" name="$2"
  telvex_option "$g"
  (cd "$g" && DISPLAY=${display_of[$g]} TVN_ROOT="$work/$g" ../tvn "${options[@]}" \
    </dev/null >/dev/null 2>&1) &
  guest_pid[$g]=$!
  [[ -z "${control_port[$g]:-}" ]] || start_client "$g"
  wait_for 1800 at_least "$g/deb.log" "join: joined the host's session" 1 || fail "$name did not join"
}
late="${RACE_JOIN_LATE:-}"
watch="${RACE_WATCH:-}"
players=$((${#telvex} ? 2 : 3))
# (wait_for counts with i, so the guests are counted with k.)
for ((k = 0; k < ${#guests[@]} && !${#late}; ++k)); do
  g="${guests[$k]}"
  name="${names[$k]}"
  start_guest "$g" "$name"
  wait_for 1800 at_least "$g/deb.log" "setup: .*, $players players" 1 ||
    fail "$name's race setup did not show the host's $players drivers"
  [[ -n "$watch" ]] && continue
  # With control clients the guest's driver is a computer driver, the
  # third on the host's grid.
  driver="/join" where="$g/deb.log" chose="Race : $name chose" times=1
  [[ -z "$telvex" ]] || driver="/ai" where=deb.log chose="Race : AI .* chose" times=3
  for ((try = 0; try < 5; ++try)); do
    command_on "${display_of[$g]}" "$driver"
    wait_for 300 at_least "$where" "$chose" "$times" && break
  done
  at_least deb.log "$chose" "$times" || fail "$name's driver did not join the host's grid"
  players=$((players + 1))
done
[[ -n "$late$watch" ]] || for g in "${guests[@]}"; do command_on "${display_of[$g]}" "/ready"; done
sleep 3
for ((try = 0; try < 5; ++try)); do
  command_on "$display_a" "/ready"
  wait_for 300 at_least deb.log "Game : started" 1 && break
done
wait_for 1800 at_least deb.log "Race : green" 1 || fail "the host's race did not start"
if [[ -n "$late" ]]; then
  for ((k = 0; k < ${#guests[@]}; ++k)); do
    g="${guests[$k]}"
    start_guest "$g" "${names[$k]}"
    wait_for 1800 at_least "$g/deb.log" "join: the race under way runs here" 1 ||
      fail "${names[$k]} did not take the race under way"
  done
  grep -h "join: the race under way" "${guests[@]/%//deb.log}"
fi
for g in "${guests[@]}"; do
  [[ -n "$late" ]] || wait_for 1800 at_least "$g/deb.log" "Race : green" 1 ||
    fail "guest $g's race did not start"
done
green=$SECONDS
# B's client asks who is there: the connections (request 1) and the players
# (request 2).
[[ -z "$telvex" ]] || { bytes 4 3 1 13 && bytes 4 3 2 14; } 1>&"${client_fd[b]}"
# The host's processor time (user and system, in clock ticks) so far.
host_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0; }
ticks_at_green="$(host_ticks)"
grep -h "every driver is ready" deb.log "${guests[@]/%//deb.log}"

# Both computer drivers have finished on the host: the first one to do the
# last lap, and every other one at its next lap after that (a driver held up
# at the start may be a lap down and finish with fewer laps).
finished() {
  awk -v laps="$laps" '$4 == "Race" && $6 == "AI" && $8 == "lap" {
      if ($9 + 0 == laps) won = 1
      if (won) done[$7] = 1
    } END { exit length(done) < 2 }' deb.log 2>/dev/null
}
# Every copy's message lines hold a line matching $1 (at most 30 s).
shown_everywhere() {
  local side
  for side in . "${guests[@]}"; do
    wait_for 300 at_least "$side/msgs.log" "$1" 1 || fail "${side/#./the host} did not show '$1'"
  done
}
steward="${RACE_STEWARD:-}"
shots_taken=""
for ((tick = 0; tick < laps * 6000; ++tick)); do
  finished && break
  if [[ -z "$shots_taken" ]] && at_least deb.log "Race : AI .* lap 1," 1; then
    shot_of "$display_a" . host_racing
    for g in "${guests[@]}"; do shot_of "${display_of[$g]}" "$g" "guest_${g}_racing"; done
    shots_taken=1
    if [[ -n "$steward" ]]; then
      command_on "$display_a" "/p_dt ${names[0]}"
      shown_everywhere "${names[0]}.* : DRIVE-THROUGH PENALTY"
      command_on "$display_a" "/p_30 AI 1"
      shown_everywhere "AI 1.* : 30 SECOND TIME PENALTY"
      command_on "$display_a" "from the host"
      shown_everywhere "Hosty.* : .*from the host"
      command_on "${display_of[b]}" "from the guest"
      shown_everywhere "${names[0]}.* : .*from the guest"
    fi
  fi
  sleep 0.1
done
finished || fail "the computer drivers did not finish"
racing=$((SECONDS - green))
host_cpu=$(($(host_ticks) - ticks_at_green))
sleep 5
shot_of "$display_a" . host_results
for g in "${guests[@]}"; do shot_of "${display_of[$g]}" "$g" "guest_${g}_results"; done
wait_for 100 find_window || fail "no window of the host"
end_race "race view: result" || fail "the race did not end on the host"
for g in "${guests[@]}"; do
  wait_for 1200 at_least "$g/deb.log" "race view: result" 1 || fail "the race did not end on guest $g"
done
sleep 2
results() { grep -o "race view: result.*" "$1" | sort; }
# Every copy goes on checking in its setup screen after the race, so each
# log's checks are read once, here, and only those read are compared: a
# check one copy logs between two of these reads is in no comparison.
for side in . "${guests[@]}"; do grep -o "sync: net frame .*" "$side/deb.log" >"$side/checks.txt"; done
checks() { cat "$(dirname "$1")/checks.txt"; }
[[ -n "$(results deb.log)" ]] || fail "no results"
frames_host="$(checks deb.log | awk '{print $4}' | sort -u)"
for g in "${guests[@]}"; do
  diff <(results deb.log) <(results "$g/deb.log") || fail "guest $g's results differ"
  common="$(comm -12 <(checks deb.log | sort) <(checks "$g/deb.log" | sort) | wc -l)"
  frames_guest="$(checks "$g/deb.log" | awk '{print $4}' | sort -u)"
  shared="$(comm -12 <(echo "$frames_host") <(echo "$frames_guest") | wc -l)"
  ((shared >= 1)) || fail "no sync check ran on the host and guest $g"
  ((common == shared)) || fail "the race checks of guest $g differ"
done
# The host's time penalty counts in AI 1's result (alike on every copy):
# its total is the times of the laps it finished with (it may drive on
# after its finish) and 30 s.
if [[ -n "$steward" ]]; then
  awk '$4 == "Race" && $6 == "AI" && $7 == "1" && $8 == "lap" { time[$9 + 0] = $10 }
    $4 == "race" && $8 == "AI" && $9 == "1," { laps = $11; total = $13 }
    END {
      for (n = 1; n <= laps; ++n) total -= time[n]
      exit !(laps > 0 && total - 30 < 0.02 && total - 30 > -0.02)
    }' deb.log || fail "AI 1's result does not hold its time penalty"
fi
# A car driven on the host moves on every guest: at the sync checks each
# copy logs where every car is, and a guest sees the host's first computer
# driver more than 20 m from its grid place at some check.
places() { grep -o "cars: net frame [0-9]*, AI 1 at .*" "$1" | awk '{print $8, $9}'; }
for g in "${guests[@]}"; do
  places "$g/deb.log" | awk 'NR == 1 { x = $1; y = $2 } ($1 - x)^2 + ($2 - y)^2 > 400 { moved = 1 }
    END { exit !moved }' || fail "the host's computer driver did not move on guest $g"
done
# What the control client of the copy in folder $1 heard of the other copy:
# its connection (a new connection packet marked remote), the players of
# that connection (new player packets) and their cars in the car packets,
# one of them more than 20 m from where it was first seen. Prints a line for
# each such player.
heard_of_other() {
  vx_packets "$1/client.vx" | awk -v side="$1" '
    function text(at, width,   s, i) {
      s = ""
      for (i = at + 1; i <= at + width && $i != 0; ++i) s = s sprintf("%c", $i)
      return s
    }
    function i32(at,   v) {
      v = $(at + 1) + 256 * ($(at + 2) + 256 * ($(at + 3) + 256 * $(at + 4)))
      return (v >= 2147483648 ? v - 4294967296 : v) / 65536
    }
    $2 == 18 && $55 == 4 { remote[$4] = text(28, 24) }
    $2 == 21 { owner[$4] = $5; name[$4] = text(8, 24) }
    $2 == 38 {
      for (k = 0; k < $4; ++k) {
        at = 4 + 28 * k
        id = $(at + 5)
        x = i32(at + 8)
        y = i32(at + 12)
        if (!(id in x0)) { x0[id] = x; y0[id] = y }
        d = (x - x0[id]) ^ 2 + (y - y0[id]) ^ 2
        if (d > far[id]) far[id] = d
        ++seen[id]
      }
    }
    END {
      for (id in owner) {
        if (!(owner[id] in remote)) continue
        printf "%s client: %s of connection %d (%s), in %d car packets, at most %.0f m from its first place\n",
          side == "." ? "host" : "guest " side, name[id], owner[id], remote[owner[id]], seen[id], sqrt(far[id])
        if (far[id] > 400) moved = 1
      }
      exit !moved
    }'
}
if [[ -n "$telvex" ]]; then
  heard_of_other . || fail "the host's control client did not see guest b's car move"
  heard_of_other b || fail "guest b's control client did not see the host's cars move"
fi
if grep -q "OOS\|Lost synchronisation\|Initial synchronisation failed\|Sync Late" msgs.log "${guests[@]/%//msgs.log}"; then
  fail "a copy was out of step"
fi
results deb.log
echo "raced $racing s, $shared race checks alike on every copy"
awk -v t="$host_cpu" -v hz="$(getconf CLK_TCK)" -v s="$racing" \
  'BEGIN { printf "the host used %.1f s of processor time while racing (%.0f %% of a core)\n", t / hz, 100 * t / hz / (s > 0 ? s : 1) }'
if [[ -n "$steward" ]]; then
  # Back in the race setups, the host changes the track and the laps.
  for side in . "${guests[@]}"; do
    wait_for 600 at_least "$side/deb.log" "setup: race over" 1 || fail "${side/#./the host} did not leave the race"
  done
  command_on "$display_a" "/track HY2"
  for side in . "${guests[@]}"; do
    wait_for 1800 at_least "$side/deb.log" "track: change to Harnwick 2 " 1 ||
      fail "${side/#./the host} did not change the track"
    wait_for 1800 at_least "$side/deb.log" "track: Harnwick configuration 2" 1 ||
      fail "${side/#./the host} did not set up the new track"
  done
  command_on "$display_a" "/laps 4"
  for side in . "${guests[@]}"; do
    wait_for 300 at_least "$side/deb.log" "Race settings : .*, length 4," 1 ||
      fail "${side/#./the host} did not take the new laps"
  done
  shot_of "${display_of[b]}" b guest_b_new_track
  # B votes the last guest out with the kick button on that guest's row of
  # its race setup's connections (the host's row first, then the guests'
  # by name, so the last guest's row is the third); the host's key 1
  # completes the vote (a vote lapses after 16 s).
  out="${guests[-1]}" out_name="${names[$((${#guests[@]} - 1))]}"
  win="$(DISPLAY=${display_of[b]} xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  for ((try = 0; try < 5; ++try)); do
    DISPLAY=${display_of[b]} xdotool mousemove --window "$win" \
      "$(px 0.64 1024)" "$(px 0.175 768)" click 1
    wait_for 100 at_least msgs.log "${names[0]}.* voted to kick $out_name" 1 && break
  done
  shown_everywhere "${names[0]}.* voted to kick $out_name"
  win="$(DISPLAY=$display_a xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  for ((try = 0; try < 5; ++try)); do
    DISPLAY=$display_a timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null
    DISPLAY=$display_a xdotool key 1
    wait_for 30 at_least msgs.log "Hosty.* completed the vote" 1 && break
  done
  for side in . "${guests[@]}"; do
    wait_for 300 at_least "$side/msgs.log" "$out_name.* was kicked" 1 ||
      fail "${side/#./the host} did not show that $out_name was kicked"
  done
  # The guest put out leaves the session; the others no longer have it.
  wait_for 300 at_least "$out/deb.log" "multiplayer: the session ended" 1 || fail "$out_name's session did not end"
  for side in . "${guests[@]:0:${#guests[@]}-1}"; do
    wait_for 300 at_least "$side/deb.log" "session: $out_name left, ${#guests[@]} connections" 1 ||
      fail "$out_name did not leave the session on ${side/#./the host}"
  done
  shot_of "${display_of[b]}" b guest_b_after_kick
fi
for g in "${guests[@]}"; do kill "${guest_pid[$g]}" 2>/dev/null; done
for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null; done
stop_program "$pid" || exit 1
