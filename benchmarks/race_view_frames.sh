#!/usr/bin/env bash
# Frames of the race view with a full field: the program runs full screen on a
# 1024x768 virtual display of its own with the software renderer, starts a
# race on Kelby's first circuit (/track=IM1), adds computer drivers through
# the chat line's "/ai" until CARS cars are on the grid (the player's car
# stands on pole), and from the green light on is watched for SECONDS
# seconds. Prints the frames per second (counted by the renderer's own
# frame counter) and the processor time per frame, split between the
# program's thread and the graphics driver's threads.
#   benchmarks/race_view_frames.sh PROGRAM DATA_FOLDER [CARS] [SECONDS]
# Run from the build folder, e.g.
#   cd build/rel && bash ../../benchmarks/race_view_frames.sh bin/tvn bin/data 20 30
# CARS defaults to 20, SECONDS to 30. Exits 1 when the race does not start.
set -uo pipefail
program="$(realpath "$1")"
data="$(realpath "$2")"
cars="${3:-20}"
seconds="${4:-30}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 77; }
done
work="$(mktemp -d)"
display_pid=""
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; [[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; rm -rf "$work"' EXIT
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
display_pid=$!
for ((i = 0; i < 100; ++i)); do
  IFS= read -r number <"$work/display" && break
  sleep 0.1
done
[[ "${number:-}" =~ ^[0-9]+$ ]] || { echo "the virtual display did not start"; exit 1; }
export DISPLAY=":$number"
cp -r "$data" "$work/data"
cp "$program" "$work/tvn"
cd "$work" || exit 1
printf 'Welcome Z 0\nEditor Options 4\n' >cfg.txt
mkdir hud
LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 \
  GALLIUM_HUD_DUMP_DIR="$work/hud" TVN_ROOT="$work" ./tvn /track=IM1/laps=50 </dev/null >/dev/null 2>&1 &
pid=$!

logged() { grep -q "$1" deb.log 2>/dev/null; }
wait_for() {
  local tenths=$1
  shift
  for ((t = 0; t < tenths; ++t)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
window_found() {
  window="$(xdotool search --pid "$pid" 2>/dev/null | head -1)"
  [[ -n "$window" ]]
}
wait_for 600 window_found && wait_for 1800 logged "Game : started" || {
  echo "the race did not start"
  exit 1
}
added() { [[ "$(grep -c "Game : computer driver .* joins" deb.log 2>/dev/null)" -ge "$1" ]]; }
for ((n = 1; n < cars; ++n)); do
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key t && sleep 0.3
    xdotool type --delay 30 "/ai" && xdotool key Return
    if wait_for 100 added "$n"; then break; fi
  done
  added "$n" || break
done
on_grid=$(($(grep -c "Game : computer driver .* joins" deb.log) + 1))
wait_for 1200 logged "Race : green" || {
  echo "no green light"
  exit 1
}

# Processor ticks of the program's own thread and of all its other threads.
ticks() {
  local main=0 others=0 tid fields
  for stat in /proc/"$pid"/task/*/stat; do
    tid="${stat#/proc/$pid/task/}"
    tid="${tid%/stat}"
    fields="$(sed 's/.*) //' "$stat" 2>/dev/null)" || continue
    read -r -a f <<<"$fields"
    # After the name: state is field 3, utime 14 and stime 15.
    local t=$((f[11] + f[12]))
    if [[ "$tid" == "$pid" ]]; then main=$((main + t)); else others=$((others + t)); fi
  done
  echo "$main $others"
}
hud_lines() { cat hud/fps 2>/dev/null | wc -l; }
read -r main0 others0 <<<"$(ticks)"
lines0=$(hud_lines)
sleep "$seconds"
read -r main1 others1 <<<"$(ticks)"
frames=$(tail -n +"$((lines0 + 1))" hud/fps | head -n "$seconds" | awk '{ s += $1 } END { printf "%d", s }')
hz=$(getconf CLK_TCK)
awk -v f="$frames" -v s="$seconds" -v m=$((main1 - main0)) -v o=$((others1 - others0)) \
  -v hz="$hz" -v c="$on_grid" 'BEGIN {
    if (f <= 0) { print "no frames counted"; exit 1 }
    printf "cars %d, 1024x768: %.1f frames per second over %d s; processor time per frame: program thread %.1f ms, driver threads %.1f ms\n",
      c, f / s, s, m * 1000 / hz / f, o * 1000 / hz / f
  }'
