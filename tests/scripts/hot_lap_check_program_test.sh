#!/usr/bin/env bash
# The replay check of the built program without a display (/hlvc=NAME): a
# hot-lap session driven by a computer driver at the local driver's wheel
# ($HOTLAP_DRIVER, the race runner's hotlap mode) is the genuine replay, which
# checks as 1; one of its recorded control words changed checks as 10; its
# best lap's number cleared checks as 8. Each run ends within a minute, prints
# its verdict on one line of standard output and leaves cfg.txt as it was.
#   hot_lap_check_program_test.sh PROGRAM DATA_FOLDER
headless=1
source "$(dirname "$0")/program_test_common.sh"

[[ -x "${HOTLAP_DRIVER:-}" ]] || fail "no hot-lap driver given"
"$HOTLAP_DRIVER" "$work" hotlap HY 1 240 || fail "no valid hot lap driven"
mv data/spr/temp_spr.spr data/spr/good.spr

# The changed copies: a control word of a packet after step 900, and the
# best lap's number (the check words are left as they were).
python3 - <<'EOF' || fail "the replay could not be changed"
import struct
d = bytearray(open("data/spr/good.spr", "rb").read())
players = d[131]
at = 1160 + 8 + 12 * players + 260 * players
objects = d[at] | d[at + 1] << 8
at += 4 + 8 * objects
while not (d[at + 2] == 254 and (d[at] | d[at + 1] << 8) > 900):
    kind = d[at + 2]
    at += {250: 4 + d[at + 3], 251: 4 + d[at + 3], 252: 8}.get(kind, 4 + 4 * d[at + 4])
bad = bytearray(d)
bad[at + 6] ^= 0x40
open("data/spr/bad.spr", "wb").write(bad)
nobest = bytearray(d)
nobest[134] = 0
open("data/spr/nobest.spr", "wb").write(nobest)
EOF

cp cfg.txt cfg.before
for check in "good 1" "bad 10" "nobest 8"; do
  set -- $check
  rm -f deb.log
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY TVN_ROOT="$work" timeout 60 ./tvn "/hlvc=$1" </dev/null)"
  code=$?
  if ((code != $2)); then
    echo "/hlvc=$1 ended with $code, not $2; output: $out; log:"
    tail -30 deb.log 2>/dev/null
    exit 1
  fi
  [[ "$out" == "hlvc $1: $2 "* ]] || fail "/hlvc=$1 printed \"$out\""
  cmp -s cfg.txt cfg.before || fail "/hlvc=$1 changed cfg.txt"
done
[[ -s data/raf/good.raf ]] || fail "the checked lap's car data was not written"
exit 0
