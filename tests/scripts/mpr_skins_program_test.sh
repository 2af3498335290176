#!/usr/bin/env bash
# A multiplayer replay whose cars wear a skin this computer lacks. The kept
# replay (a host, a guest and a computer driver racing on Harnwick) was
# recorded by a host without the computer driver's skin KPN_Standard, so its
# list of missing skins names it. Handed over to the program, the replay
# asks whether to fetch it; Y fetches it from the skin server (a small HTTP
# server on loopback, started here), its copy lands in the download folder,
# and the replay plays as a multiplayer replay.
#   mpr_skins_program_test.sh PROGRAM DATA_FOLDER
# KEPT_MPR names the replay. Exits 77 (skipped) without a display, xdotool
# or python3.
source "$(dirname "$0")/program_test_common.sh"
command -v python3 >/dev/null || exit 77
[[ -f "${KEPT_MPR:-}" ]] || fail "no kept replay: ${KEPT_MPR:-}"
cp "$KEPT_MPR" "$work/online.mpr"

# The skin server, with a painted skin for the one skin asked for.
start_skin_server /KPN/512/KPN_STANDARD.JPG
trap 'kill "$server_pid" 2>/dev/null; [[ -n "$display_pid" ]] && kill "$display_pid" 2>/dev/null; rm -rf "$work"' EXIT
printf 'Skin Server 127.0.0.1\nSkin Port %d\nReplay Skins 1\n' "$port" >>cfg.txt

TVN_ROOT="$work" ./tvn "$work/online.mpr" </dev/null &
pid=$!
wait_for 600 find_window || fail "no window for the replay"
wait_for 1800 logged "replay skins: 1 missing" || fail "the replay did not ask for its skin"
for ((try = 0; try < 5; ++try)); do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key y
  if wait_for 100 test -f data/skins_x/KPN_Standard.dds; then break; fi
done
[[ -f data/skins_x/KPN_Standard.dds ]] || fail "the skin was not fetched"
grep -qx "GET /KPN/512/KPN_STANDARD.JPG HTTP/1.1" "$work/requests.txt" || fail "no request for the skin"
[[ "$(head -c 4 data/skins_x/KPN_Standard.dds)" == "DDS " ]] || fail "the skin's copy is no DDS file"
logged "download: skin KPN_Standard" || fail "the skin was not handed over"
wait_for 600 logged "replay view: multiplayer" || fail "the replay was not played as a multiplayer replay"
wait_for 600 logged "Game : started" || fail "the replay did not play after the download"
stop_program "$pid" || fail "the program did not end cleanly after the replay"
