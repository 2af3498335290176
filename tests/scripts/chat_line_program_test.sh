#!/usr/bin/env bash
# Drives the built program on the current X display with typed keys: "T" opens
# the chat line, a typed command starts a second log, and a typed chat line
# must then reach the message lines (which the second log records). With a
# Japanese keyboard locale the Japanese text must arrive as Shift-JIS bytes.
#   chat_line_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

# Runs the program with the keyboard locale $1, types the chat line $2 and
# checks that the second log then holds the bytes of $3.
check_chat_line() {
  local locale="$1" line="$2" expected="$3"
  rm -f chat.log deb.log
  TVN_ROOT="$work" LC_ALL="$locale" ./tvn </dev/null &
  local pid=$!
  local window=""
  if ! wait_for 600 find_window; then
    echo "the program showed no window"
    stop_program "$pid"
    return 1
  fi
  started() { grep -q "end of initialisation" deb.log 2>/dev/null; }
  wait_for 600 started
  xdotool windowfocus --sync "$window" 2>/dev/null
  # The first screens may still take keys away: ask for the second log until
  # it is there.
  log_started() { [[ -f chat.log ]]; }
  for ((try = 0; try < 10; ++try)); do
    sleep 1
    xdotool key t && sleep 0.5
    xdotool type --delay 50 "/log chat.log" && xdotool key Return
    if wait_for 50 log_started; then break; fi
    xdotool key Escape
  done
  # Typed characters outside the keyboard's map are sent through a key that
  # xdotool remaps for each one, which a busy display can lose: a line that
  # does not arrive whole is typed again, up to three times.
  local ok=1
  has_line() { [[ -f chat.log ]] && grep -qF -- "$expected" chat.log; }
  for ((try = 0; try < 3; ++try)); do
    xdotool key t && sleep 0.5
    xdotool type --delay 250 "$line" && sleep 0.3 && xdotool key Return
    if wait_for 100 has_line; then
      ok=0
      break
    fi
    xdotool key Escape
  done
  stop_program "$pid" || ok=1
  if ((ok != 0)); then
    echo "chat line '$line' ($locale) not in the message lines; log:"
    cat chat.log 2>/dev/null
  fi
  return "$ok"
}

status=0
check_chat_line en_GB.UTF-8 "hello racers" "hello racers" || status=1
# Konnichiwa in Shift-JIS.
check_chat_line ja_JP.UTF-8 "こんにちは" "$(printf '\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd')" || status=1
exit "$status"
