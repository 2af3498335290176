#!/usr/bin/env bash
# Runs the built program on the current X display with a 3-lap race on
# Dunmere and takes a screenshot (Ctrl+S) during the start countdown: the
# race display shows the timing panel at the top right (white text on the
# sky) and, below it, three columns of start lamps whose top lamps are red
# (lit or dark) and whose bottom lamps are green (lit or dark).
#   race_display_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool. With TVN_KEEP_SHOT set,
# the screenshot is copied there.
source "$(dirname "$0")/program_test_common.sh"

start_race_view /track=UO1/laps=3
sleep 1
screenshot
shot=$?
stop_program "$pid"
((shot == 0)) || { echo "no screenshot"; exit 1; }
[[ -n "${TVN_KEEP_SHOT:-}" ]] && cp "$file" "$TVN_KEEP_SHOT"

w=$((width)) h=$((height))
# Pixel column and row of interface coordinates (-1..1, y downwards).
px() { awk -v v="$1" -v n="$w" 'BEGIN { printf "%d", (v + 1) / 2 * n }'; }
py() { awk -v v="$1" -v n="$h" 'BEGIN { printf "%d", (v + 1) / 2 * n }'; }
# True when a pixel of the box (x0, y0)..(x1, y1) (interface units) passes
# the test named $5 on its red, green and blue.
white() { (($1 >= 200 && $2 >= 200 && $3 >= 200)); }
reddish() { (($1 >= 50 && $1 >= 2 * $2 && $1 >= 2 * $3)); }
greenish() { (($2 >= 50 && $2 >= 2 * $1 && $2 >= 2 * $3)); }
any_in() {
  local x y
  for ((y = $(py "$2"); y <= $(py "$4"); y += 1)); do
    for ((x = $(px "$1"); x <= $(px "$3"); x += 2)); do
      if $5 $(pixel "$x" "$y"); then return 0; fi
    done
  done
  return 1
}

status=0
# The timing panel's first row ("time" and the lap time) from y = -0.98, its
# values right-aligned at x = 0.98.
if ! any_in 0.80 -0.975 0.97 -0.94 white; then
  echo "no timing panel text at the top right"
  status=1
fi
# The lamps stand right of x = 0.76 below the panel: the panel ends at
# y = -0.8 (the lap counter), the lamps' top at -0.8 + A x 0.03 with
# A = 0.75 x the aspect factor; four lamps, A x 0.045 apart.
a=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.5f", 0.75 * w / h }')
lamp() { awk -v a="$a" -v i="$1" 'BEGIN { printf "%.4f", -0.8 + a * 0.06 + a * 0.045 * i }'; }
for column in 0.78 0.83 0.88; do
  x0=$(awk -v c="$column" 'BEGIN { print c - 0.008 }')
  x1=$(awk -v c="$column" 'BEGIN { print c + 0.008 }')
  y=$(lamp 0)
  if ! any_in "$x0" "$(awk -v y="$y" 'BEGIN { print y - 0.01 }')" "$x1" \
    "$(awk -v y="$y" 'BEGIN { print y + 0.01 }')" reddish; then
    echo "no red lamp at ($column, $y)"
    status=1
  fi
  y=$(lamp 3)
  if ! any_in "$x0" "$(awk -v y="$y" 'BEGIN { print y - 0.01 }')" "$x1" \
    "$(awk -v y="$y" 'BEGIN { print y + 0.01 }')" greenish; then
    echo "no green lamp at ($column, $y)"
    status=1
  fi
done
exit "$status"
