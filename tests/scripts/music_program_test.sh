#!/usr/bin/env bash
# Runs the built program on the current X display into its entry screen with
# its sound going to SDL's disk audio driver: the menu music (the data
# builder's "entry" track, started by the intro and played on by the entry
# screen) must come out of the music buffer sample for sample as the track
# decodes at the gain of the MUSIC setting, for at least four seconds in a
# row, across the read window's first refill.
#   music_program_test.sh PROGRAM DATA_FOLDER MUSIC_TOOL
# Exits 77 (skipped) without a display or xdotool.
tool="$3"
source "$(dirname "$0")/program_test_common.sh"

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sdlaudio.raw"
printf 'MUSIC 14\n' >>cfg.txt
TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
entry() { grep -q "entry screen" deb.log 2>/dev/null; }
wait_for 600 entry || { echo "no entry screen"; cat deb.log; stop_program "$pid"; exit 1; }
sleep 10
stop_program "$pid" || exit 1
[[ -s sdlaudio.raw ]] || { echo "nothing was played"; exit 1; }
result="$("$tool" sdlaudio.raw data/ogg/entry.ogg 14)" || exit 1
echo "$result"
frames="${result%% *}"
((frames >= 4 * 44100)) || { echo "the music was not played whole"; exit 1; }
