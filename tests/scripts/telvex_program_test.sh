#!/usr/bin/env bash
# The control server of the built program: started with /telvex=PORT it
# opens the port on 127.0.0.1, and a client there is admitted, gets the
# version, pings, reads the state and shows a line on the user's screen.
#   telvex_program_test.sh PROGRAM DATA_FOLDER
source "$(dirname "$0")/program_test_common.sh"
source "$(dirname "$0")/telvex_client.sh"

port="$(free_port)"
((port > 0)) || { echo "no free port"; exit 1; }

TVN_ROOT="$work" ./tvn "/telvex=$port" </dev/null &
pid=$!
window=""
opened() { grep -q "Telvex : open on 127.0.0.1 port $port" deb.log 2>/dev/null; }
# The client asks once the entry screen is up, whose state it checks (on a
# slow machine the intro may still be playing when the port opens).
if ! wait_for 600 find_window || ! wait_for 300 opened || ! wait_for 600 logged "entry screen"; then
  echo "the control server did not open; log:"
  cat deb.log 2>/dev/null
  stop_program "$pid"
  exit 1
fi

failed=0
# The next n bytes from the server as decimal numbers, or nothing after 30 s.
reply() { timeout 30 head -c "$1" <&3 | od -An -tu1 -v | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }
# The next answer of n bytes: a state report the server sends of itself as
# the program settles (28 bytes, type 5, request id 0) may come before it at
# any time and is passed over.
answer() {
  local got i
  for ((i = 0; i < 4; ++i)); do
    got="$(reply 3)"
    if [[ "$got" == "28 5 0" ]]; then
      reply 25 >/dev/null
      continue
    fi
    echo "$got $(reply $(($1 - 3)))"
    return
  done
}

exec 3<>"/dev/tcp/127.0.0.1/$port"
# Request id 1 asks for the version.
vx_init 1 0 0 Tester >&3
version="$(answer 20)"
if [[ "$version" != "20 2 1 0 "* || "$version" != *" 4 0" ]]; then
  echo "version reply: $version"
  failed=1
fi
bytes 4 3 9 3 >&3 # ping
ping="$(answer 4)"
[[ "$ping" == "4 3 9 4" ]] || { echo "ping reply: $ping"; failed=1; }
bytes 4 3 7 7 >&3 # the state
state="$(answer 28)"
read -ra s <<<"$state"
# Size, type, request id; flags at 8..9: the entry screen idle (0x100).
if [[ "${s[0]:-} ${s[1]:-} ${s[2]:-}" != "28 5 7" ]] || ((!(${s[9]:-0} & 1))); then
  echo "state reply: $state"
  failed=1
fi
# A local message line on the user's screen (VX_MSL, 132 bytes).
{ bytes 132 40 0 0; printf 'Hello from outside'; zeros 110; } >&3
sleep 1
if screenshot; then
  echo "screenshot: $file"
  [[ -n "${TVN_KEEP_SHOTS:-}" ]] && cp "$file" "$TVN_KEEP_SHOTS/telvex_entry.bmp"
else
  echo "no screenshot"
  failed=1
fi
bytes 4 3 0 2 >&3 # the client closes itself
exec 3>&-
if ! stop_program "$pid" || ! grep -q "Telvex : closed" deb.log; then
  echo "did not end whole; log:"
  cat deb.log
  failed=1
fi
exit "$failed"
