#!/usr/bin/env bash
# Soak run of an online race: a host and RACE_GUESTS guests (default 2, at
# most 8) on loopback race about ten minutes with two computer drivers (the
# program test of copies racing online, with a longer race), then every
# copy's results and sync checks are compared. With more than two guests
# the guests watch the race without cars of their own (RACE_WATCH), since a
# grid of more cars that nobody drives would block the computer drivers.
# Prints how long the race ran, how many sync checks every copy shared and
# the host's processor time; with tcpdump at hand and allowed to capture on
# the loopback device, also the bytes per second the host sent and took in
# on its game port. Exits as the program test does (0 all alike, 1 a
# difference, 77 no display).
#   benchmarks/online_race_soak.sh PROGRAM DATA_FOLDER [LAPS]
# Run from the build folder, e.g.
#   cd build/rel && RACE_GUESTS=8 xvfb-run -a bash ../../benchmarks/online_race_soak.sh bin/tvn bin/data
# LAPS (default 30) laps of the 357 m car park circuit take about ten minutes.
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp)"
capture=""
trap 'rm -f "$out" $capture; [[ -n "${dump_pid:-}" ]] && kill "$dump_pid" 2>/dev/null' EXIT
if command -v tcpdump >/dev/null; then
  capture="$(mktemp)"
  tcpdump -i lo -nn -s 64 -w "$capture" 'tcp or udp' 2>/dev/null &
  dump_pid=$!
fi
start=$SECONDS
guests="${RACE_GUESTS:-2}"
watch=""
((guests > 2)) && watch=1
RACE_TRACK="${RACE_TRACK:-HY3}" RACE_LAPS="${3:-30}" RACE_GUESTS="$guests" RACE_WATCH="$watch" \
  bash "$here/../tests/scripts/online_race_program_test.sh" "$1" "$2" | tee "$out"
result=${PIPESTATUS[0]}
seconds=$((SECONDS - start))
if [[ -n "${dump_pid:-}" ]]; then
  sleep 1
  kill "$dump_pid" 2>/dev/null
  wait "$dump_pid" 2>/dev/null
  dump_pid=""
  port="$(grep -o "the host listens on port [0-9]*" "$out" | awk '{ print $6 }')"
  # Each frame's length less its 14-byte link header: the IP bytes.
  bytes() { tcpdump -r "$capture" -nn -e "$1" 2>/dev/null | grep -o "length [0-9]*:" | awk '{ n += $2 - 14 } END { print n + 0 }'; }
  if [[ -n "$port" ]]; then
    sent="$(bytes "src port $port")"
    taken="$(bytes "dst port $port")"
    awk -v s="$sent" -v t="$taken" -v d="$seconds" \
      'BEGIN { printf "the host sent %.1f KB/s and took in %.1f KB/s on its game port over the %d s run\n", s / d / 1024, t / d / 1024, d }'
  fi
fi
exit "$result"
