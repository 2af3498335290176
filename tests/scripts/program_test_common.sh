# Shared by the scripts that run the built program on the test display:
# sourced with PROGRAM and DATA_FOLDER as the script's first two arguments.
# Skips (exit 77) without a display or xdotool, unless the script set
# headless=1 first; otherwise starts a virtual display of its own,
# copies the program and its data into a fresh working folder, removed at
# exit, and enters it. The folder is a returning
# user's (the first-start walk has run) who chose not to load a track at
# start, so the program comes to its entry screen at once; a script that
# wants a first start sets first_start=1 first. Then gives the helpers below:
# waiting, the program's window and closing it.
set -uo pipefail
program="$1"
data="$2"
if [[ -z "${headless:-}" ]] && { [[ -z "${DISPLAY:-}" ]] || ! command -v xdotool >/dev/null; }; then
  echo "no display or no xdotool"
  exit 77
fi
work="$(mktemp -d)"
display_pid=""
trap '[[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; rm -rf "$work"' EXIT
# The program gets a virtual display of its own, so that no window of a test
# running beside it lies over its window or takes its keys and clicks. The
# server picks a free display number itself (-displayfd) and writes it once
# it accepts clients, so tests started together never race for a number.
if [[ -z "${headless:-}" ]] && command -v Xvfb >/dev/null; then
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/display.log" 2>&1 &
  display_pid=$!
  for ((i = 0; i < 300; ++i)); do
    IFS= read -r number <"$work/display" && break
    kill -0 "$display_pid" 2>/dev/null || break
    sleep 0.1
  done
  IFS= read -r number <"$work/display"
  if [[ ! "$number" =~ ^[0-9]+$ ]]; then
    echo "the virtual display did not start:"
    cat "$work/display.log"
    exit 1
  fi
  export DISPLAY=":$number"
fi
cp -r "$data" "$work/data"
cp "$program" "$work/tvn"
cd "$work"
if [[ -z "${first_start:-}" ]]; then
  printf 'Welcome Z 0\nEditor Options 4\n' >cfg.txt
fi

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

# Starts the program with the arguments (a track, so that a race starts) and
# waits until the race runs with the player's car, into $pid and $window; a
# race that does not come up prints the log, stops the program and ends the
# script with 1.
start_race_view() {
  TVN_ROOT="$work" ./tvn "$@" </dev/null &
  pid=$!
  window=""
  started() { grep -q "Game : started" deb.log 2>/dev/null; }
  if ! wait_for 600 find_window || ! wait_for 1800 started; then
    echo "the race did not start; log:"
    cat deb.log 2>/dev/null
    describe_program
    stop_program "$pid"
    exit 1
  fi
}

# Takes a screenshot of $window (Ctrl+S) into $file, its size into $width and
# $height; false when none came.
screenshot() {
  local before
  before=$(compgen -G "data/shots/*.bmp" | wc -l)
  more() { (($(compgen -G "data/shots/*.bmp" | wc -l) > before)); }
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key ctrl+s
    if wait_for 50 more; then break; fi
  done
  more || return 1
  file="$(ls -t data/shots/*.bmp | head -1)"
  width=$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')
  height=$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')
}

# Switches the running race to the follow view (typed "/view fol"), takes
# a screenshot of it and ends the program; exits 1 when no screenshot came.
follow_view_screenshot() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key t && sleep 0.5
  xdotool type --delay 50 "/view fol" && xdotool key Return
  sleep 2
  screenshot
  local shot=$?
  stop_program "$pid"
  if ((shot != 0)); then
    echo "no screenshot"
    exit 1
  fi
}

# Red, green and blue of pixel (x, y) of the 24-bit bottom-up BMP $file.
pixel() {
  local stride=$(((width * 3 + 3) / 4 * 4))
  local bgr=($(od -An -tu1 -j$((54 + (height - 1 - $2) * stride + $1 * 3)) -N3 "$file"))
  echo "${bgr[2]} ${bgr[1]} ${bgr[0]}"
}

# A line of the log holding $1.
logged() { grep -q "$1" deb.log 2>/dev/null; }

# Prints a loopback port no program listens on now, or 0. The ports lie below
# the system's range for outgoing connections (from 32768), so that the
# client side of another test's connection cannot hold the port when the
# program binds it.
free_port() {
  local try candidate
  for ((try = 0; try < 50; ++try)); do
    candidate=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return
    fi
  done
  echo 0
}

# What the program started as $pid is doing, for a failure's report: whether
# it still runs, what each of its threads waits in, and the processes it
# started (a message box runs in a child of its own, with no window the
# program's process id finds).
describe_program() {
  [[ -n "${pid:-}" ]] || return 0
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ($pid) has ended"
    return 0
  fi
  echo "the program ($pid) runs: $(ps -o stat=,etime= -p "$pid" 2>/dev/null)"
  local task
  for task in /proc/"$pid"/task/*; do
    echo "  thread ${task##*/} $(cat "$task/comm" 2>/dev/null): waits in $(cat "$task/wchan" 2>/dev/null)," \
      "system call $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
  done
  ps -o pid=,stat=,etime=,args= --ppid "$pid" 2>/dev/null | sed 's/^/  child /'
}

# Prints $1, the log and what the program is doing, stops the program and
# ends the script with 1.
fail() {
  echo "$1; log:"
  cat deb.log 2>/dev/null
  describe_program
  stop_program "$pid"
  exit 1
}

# Ends the running race as a user does: Escape opens the Escape Menu (a lost
# key is sent again) and its Shift+X ("end race") ends the race; false when
# no menu opened or the log shows no line holding $1 after it.
end_race() {
  local try
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key Escape
    if wait_for 50 logged "race menu: Escape Menu"; then break; fi
  done
  logged "race menu: Escape Menu" || return 1
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key shift+x
    if wait_for 50 logged "$1"; then return 0; fi
  done
  return 1
}

# Starts the program with the arguments (a race on a track) and waits until
# the start lights turn green (race step 800), into $pid and $window.
start_race_to_green() {
  TVN_ROOT="$work" ./tvn "$@" </dev/null &
  pid=$!
  window=""
  wait_for 600 find_window || fail "no window"
  wait_for 1800 logged "Game : started" || fail "no race"
  wait_for 600 logged "Race : green at step 800" || fail "no green light"
}

# Starts the program at its entry screen and opens the single-player race
# setup with the typed "/sp" (Harnwick), into $pid and $window.
open_race_setup() {
  TVN_ROOT="$work" ./tvn </dev/null &
  pid=$!
  window=""
  wait_for 600 find_window || fail "no window"
  wait_for 300 logged "entry screen" || fail "no entry screen"
  keys t
  xdotool type --delay 50 "/sp"
  after "setup: Harnwick" keys Return
}

# Clicks button ${3:-1} at ($1, $2) in screen units (-1..1 across the window).
geometry() {
  local g
  g=$(xdotool getwindowgeometry --shell "$window")
  w=$(sed -n 's/^WIDTH=//p' <<<"$g")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$g")
}
px() { awk -v v="$1" -v s="$2" 'BEGIN { printf "%d", (v + 1) / 2 * s }'; }
click_at() {
  geometry
  xdotool mousemove --window "$window" "$(px "$1" "$w")" "$(px "$2" "$h")" click "${3:-1}"
  sleep 0.4
}
# Presses the keys one after another in the program's window.
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  for k in "$@"; do xdotool key "$k" && sleep 0.4; done
}
count() { grep -c "$1" deb.log 2>/dev/null; }
# Runs the command in the other arguments and waits for one more log line
# holding $1 than there were before (30 s at most: a sanitizer build's frames
# on a busy machine are slow).
after() {
  local line="$1" before
  shift
  before=$(count "$line")
  "$@"
  wait_for 300 bash -c "(( \$(grep -c '$line' deb.log) > $before ))" || fail "no '$line' after $*"
}
# A line typed on the chat line.
typed() {
  keys t
  xdotool type --delay 50 "$1"
  keys Return
}
# A screenshot of the display into $TVN_SHOTS/$1.png when TVN_SHOTS is set.
shot() {
  if [[ -n "${TVN_SHOTS:-}" ]] && command -v import >/dev/null; then
    sleep 1
    import -window root "$TVN_SHOTS/$1.png" 2>/dev/null
  fi
}
# The unsigned byte of file $1 at offset $2.
byte_at() { od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '; }

# A skin server on a free loopback port (in $port, its process in
# $server_pid): a request for the path $1 gets a painted skin, anything else
# 404, and every request line is logged in $work/requests.txt.
start_skin_server() {
  port=$(free_port)
  ((port != 0)) || fail "no free port"
  cp data/skins/DH4_DEFAULT.jpg "$work/served.jpg"
  python3 - "$port" "$work" "$1" <<'PY' &
import http.server, sys
port, work, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        with open(work + "/requests.txt", "a") as f:
            f.write(self.requestline + "\n")
        if self.path != path:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = open(work + "/served.jpg", "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
  server_pid=$!
}

# Opens the replay $1, whose list of missing skins names the skin $2
# (CODE_Name): the program asks whether to fetch it, Y fetches it from a
# skin server started here, its copy lands in the download folder as a DDS
# file and the replay plays. The program is left running as $pid.
play_replay_fetching_skin() {
  local replay="$1" skin="$2" try
  local path="/${skin%%_*}/512/${skin^^}.JPG"
  start_skin_server "$path"
  trap 'kill "$server_pid" 2>/dev/null; [[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; rm -rf "$work"' EXIT
  # An earlier run wrote its settings back: these take their place.
  sed -i '/^Skin Server /d; /^Skin Port /d; /^Replay Skins /d' cfg.txt
  printf 'Skin Server 127.0.0.1\nSkin Port %d\nReplay Skins 1\n' "$port" >>cfg.txt
  rm -f deb.log
  TVN_ROOT="$work" ./tvn "$replay" </dev/null &
  pid=$!
  wait_for 600 find_window || fail "no window for the replay"
  wait_for 1800 logged "replay skins: 1 missing" || fail "the replay did not ask for its skin"
  for ((try = 0; try < 5; ++try)); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key y
    if wait_for 100 test -f "data/skins_x/$skin.dds"; then break; fi
  done
  [[ -f "data/skins_x/$skin.dds" ]] || fail "the skin was not fetched"
  grep -qx "GET $path HTTP/1.1" "$work/requests.txt" || fail "no request for the skin"
  [[ "$(head -c 4 "data/skins_x/$skin.dds")" == "DDS " ]] || fail "the skin's copy is no DDS file"
  logged "download: skin $skin" || fail "the skin was not handed over"
  wait_for 600 logged "Game : started" || fail "the replay did not play after the download"
}

# A screenshot (see screenshot) kept as $TVN_SHOTS/$1.bmp when TVN_SHOTS is
# set, taken $2 seconds later (default 0) so that what just changed is drawn.
keep_shot() {
  [[ -n "${TVN_SHOTS:-}" ]] || return 0
  sleep "${2:-0}"
  screenshot || return 0
  mkdir -p "$TVN_SHOTS"
  cp "$file" "$TVN_SHOTS/$1.bmp"
}

# From the entry screen: Multiplayer, then "Display list of hosts".
open_host_list() {
  local try
  for ((try = 0; try < 5; ++try)); do
    click_at 0.6 -0.19 # Multiplayer
    sleep 1
    click_at 0.6 -0.25 # List of Hosts
    wait_for 50 logged "hosts: list of hosts opened" && break
  done
  logged "hosts: list of hosts opened" || fail "the list of hosts did not open"
}
