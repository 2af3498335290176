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

play_replay_fetching_skin "$work/online.mpr" KPN_Standard
wait_for 600 logged "replay view: multiplayer" || fail "the replay was not played as a multiplayer replay"
stop_program "$pid" || fail "the program did not end cleanly after the replay"
