# Shared by the scripts that run the built program on the test display:
# sourced with PROGRAM and DATA_FOLDER as the script's first two arguments.
# Skips (exit 77) without a display or xdotool, unless the script set
# headless=1 first; otherwise copies the program and its data into a fresh
# working folder, removed at exit, and enters it. Then gives the helpers
# below: waiting, the program's window and closing it.
set -uo pipefail
program="$1"
data="$2"
if [[ -z "${headless:-}" ]] && { [[ -z "${DISPLAY:-}" ]] || ! command -v xdotool >/dev/null; }; then
  echo "no display or no xdotool"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
cp "$program" "$work/tvn"
cd "$work"

# Waits up to $1 tenths of a second for the command in the other arguments.
wait_for() {
  local tries="$1"
  shift
  for ((i = 0; i < tries; ++i)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The visible window of the program started as $pid, into $window (both the
# caller's variables).
find_window() {
  window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)"
  [[ -n "$window" ]]
}

# Asks program $1 to close as the desktop does and returns its exit status;
# one that has not closed after 30 s is killed and fails (1), so a stuck
# program fails the check instead of hanging it.
stop_program() {
  local pid="$1"
  kill "$pid" 2>/dev/null
  wait_for 300 bash -c "! kill -0 $pid 2>/dev/null"
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not close on SIGTERM" >&2
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid" 2>/dev/null
}
