#!/usr/bin/env bash
# A dedicated host without graphics on a display draws its page into its
# window: the status, the host's name, the command line and the message
# lines in the character set's pixels. Keys typed into the window edit the
# command line; "/laps 5" and Return set the race length, and the host's log
# shows the new settings. The window's rows are checked for ink: the status
# row and the command line's row hold text, the gap between them none.
# Screenshots go to $TVN_SHOTS when set.
#   dedicated_window_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"
command -v import >/dev/null && command -v /usr/bin/convert >/dev/null || {
  echo "no import or convert"
  exit 77
}

port="$(free_port)"
((port > 0)) || { echo "no free port"; exit 1; }

TVN_ROOT="$work" ./tvn "/host=Window host/dedicated=nogfx/port=$port/usemaster=no" </dev/null \
  >/dev/null 2>&1 &
pid=$!
window=""
failed=0
listening() { grep -q "host: listening on port $port" deb.log 2>/dev/null; }
# The window is looked for once the host listens: a first window may come
# and go while the video system starts.
if ! wait_for 600 listening || ! wait_for 600 find_window; then
  echo "the dedicated host did not open its window or listen; log:"
  cat deb.log 2>/dev/null
  stop_program "$pid"
  exit 1
fi
# The window's pixels (cut from the screen's: import of the window alone
# waits for ever on a display without a window manager); the ink (non-black
# pixels) of rows $1..$2 of 12 pixels.
grab() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$window")
  local x y
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  timeout 20 import -window root screen.png 2>/dev/null &&
    /usr/bin/convert screen.png -crop "200x400+$x+$y" +repage page.png
}
ink() {
  /usr/bin/convert page.png -crop "200x$((($2 - $1 + 1) * 12 - 1))+0+$(($1 * 12))" +repage \
    -threshold 10% -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
keep() { [[ -n "${TVN_SHOTS:-}" ]] && mkdir -p "$TVN_SHOTS" && cp page.png "$TVN_SHOTS/$1.png"; }
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool type --delay 50 "/laps 5"
# The page is drawn again a few times a second: look until it shows the line.
page_shows_line() {
  grab || return 1
  status_ink=$(ink 3 3) gap_ink=$(ink 8 19) line_ink=$(ink 20 20)
  ((status_ink > 0 && line_ink > 0)) && ((gap_ink == 0))
}
for ((try = 0; try < 10; ++try)); do
  page_shows_line && break
  sleep 0.5
done
keep window_typed
if ! ((status_ink > 0 && line_ink > 0)) || ((gap_ink != 0)); then
  echo "the page's rows: status ink ${status_ink:-none}, command line ink ${line_ink:-none}," \
    "empty rows ink ${gap_ink:-none}"
  failed=1
fi
xdotool key Return
laps() { grep -q "Race settings : qualifying [0-9]*, length 5," deb.log 2>/dev/null; }
if ! wait_for 100 laps; then
  echo "the typed command did not reach the host; log:"
  cat deb.log
  failed=1
fi
if [[ -n "${TVN_SHOTS:-}" ]]; then
  sleep 1
  grab && keep window_after
fi
stop_program "$pid" || failed=1
exit "$failed"
