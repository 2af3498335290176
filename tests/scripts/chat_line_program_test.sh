#!/usr/bin/env bash
# Drives the built program on the current X display with typed keys: "T" opens
# the chat line, and a typed chat line must reach the message lines (which a
# second log records); a typed command runs. With a Japanese keyboard locale
# the Japanese text must arrive as Shift-JIS bytes.
#   chat_line_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
#
# Keys are sent only when the program can take them, whatever its speed: the
# start-up script starts the second log once the entry screen is up, and a
# line is typed again only after the program has read the previous one (a
# new line in the log). Escape or Return on the entry screen would end the
# program, so neither is ever sent to it.
source "$(dirname "$0")/program_test_common.sh"

mkdir -p data/script
printf '/log chat.log\n' >data/script/autoexec.tvn

# Runs the program with the keyboard locale $1, types the chat line $2 and
# checks that the second log then holds the bytes of $3.
check_chat_line() {
  local locale="$1" line="$2" expected="$3"
  rm -f chat.log deb.log
  TVN_ROOT="$work" LC_ALL="$locale" ./tvn </dev/null &
  local pid=$!
  local window=""
  log_started() { [[ -f chat.log ]]; }
  if ! wait_for 600 find_window || ! wait_for 600 log_started; then
    echo "the program did not reach its entry screen; log:"
    cat deb.log 2>/dev/null
    stop_program "$pid"
    return 1
  fi
  focused() {
    xdotool windowfocus "$window" 2>/dev/null
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$window" ]]
  }
  if ! wait_for 600 focused; then
    echo "the program's window did not take the keyboard"
    stop_program "$pid"
    return 1
  fi
  # Characters outside the keyboard's map are typed through a key that
  # xdotool binds for each stroke: a busy program can read the stroke after
  # the binding is gone and lose the character. Such a line is typed again.
  local ok=1 lines
  has_line() { grep -qF -- "$expected" chat.log; }
  line_read() { (($(wc -l <chat.log) > lines)); }
  for ((try = 0; try < 3; ++try)); do
    lines=$(wc -l <chat.log)
    xdotool key t
    xdotool type --delay 250 "$line"
    xdotool key Return
    if ! wait_for 600 line_read; then break; fi
    if has_line; then
      ok=0
      break
    fi
    sleep 1 # the chat line opens at most every 500 ms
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
# Every typed line goes to the command handler, commands that begin with "m"
# too: this one reports its missing parameter.
check_chat_line en_GB.UTF-8 "/mpr" "This command needs a parameter" || status=1
# Konnichiwa in Shift-JIS.
check_chat_line ja_JP.UTF-8 "こんにちは" "$(printf '\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd')" || status=1
exit "$status"
