# Shared by the scripts that run the built program on the test display:
# sourced with PROGRAM and DATA_FOLDER as the script's first two arguments.
# Skips (exit 77) without a display or xdotool; otherwise copies the program
# and its data into a fresh working folder, removed at exit, and enters it.
set -uo pipefail
program="$1"
data="$2"
if [[ -z "${DISPLAY:-}" ]] || ! command -v xdotool >/dev/null; then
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
