#!/usr/bin/env bash
# A replay whose car wears a skin this computer lacks. A practice on the skid
# pad of Pellard is recorded with the player's colours named "Flame" (no such
# skin here), and the replay's list of missing skins names KPN_Flame, as a
# replay recorded on a computer without it does. Opened, the replay asks
# whether to fetch the missing skin; Y fetches it from the skin server (a small
# HTTP server on loopback, started here, that serves a painted skin under
# that name), its copy lands in the download folder, and the replay plays.
#   replay_skins_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display, xdotool or python3.
source "$(dirname "$0")/program_test_common.sh"
command -v python3 >/dev/null || exit 77

# The colours file: "TVNCFG", version 251, the 16-byte name, eight colours.
mkdir -p data/colours
python3 - <<'PY' || { echo "no colours file"; exit 1; }
name = b"Flame".ljust(16, b"\0")
colours = bytes([150, 40, 20, 0] * 8)
open("data/colours/KPN_Flame.col", "wb").write(b"TVNCFG\x00\xfb" + name + colours)
PY
printf 'Colours Name Flame\nColours Index -1\n' >>cfg.txt

TVN_ROOT="$work" ./tvn /track=IJ2 </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 1800 logged "Game : started" || fail "no practice session"
sleep 2
end_race "Exit : delete"
logged "Replay : recorded" || fail "no replay recorded"
cp data/spr/temp_spr.spr "$work/flame.spr"
stop_program "$pid" || fail "the program did not end cleanly"
python3 - "$work/flame.spr" <<'PY' || fail "the replay could not be changed"
import sys
d = bytearray(open(sys.argv[1], "rb").read())
d[200:220] = b"KPN_Flame".ljust(20, b"\0")
open(sys.argv[1], "wb").write(d)
PY

play_replay_fetching_skin "$work/flame.spr" KPN_Flame
stop_program "$pid" || fail "the program did not end cleanly after the replay"
