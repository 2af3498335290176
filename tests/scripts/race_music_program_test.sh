#!/usr/bin/env bash
# Runs the built program on the current X display with a one-lap race on the
# drag strip of Pellard (/track=IJ3/laps=1) and a radio of three channels
# (the menu track in the setup channel and in channel 2), "Music Channel" 5
# and "Music Game" 1, its sound going to SDL's disk audio driver. The race
# plays the radio from its last channel: music is heard over the idling
# engine after the green light, and the settings saved at the end hold
# "Music Channel 2".
#   race_music_program_test.sh PROGRAM DATA_FOLDER TONES_TOOL
# Exits 77 (skipped) without a display or xdotool.
tones="$3"
source "$(dirname "$0")/program_test_common.sh"

# radio.rad: magic, version 246, three channel names of 32 bytes, one track
# of a 40-byte name and eight weights.
pad() {
  printf '%s' "$1"
  head -c $(($2 - ${#1})) /dev/zero
}
{
  printf 'KQRDIO\x00\xf6\x03\x00\x00\x00'
  pad Setup 32
  pad Day 32
  pad Night 32
  printf '\x01\x00\x00\x00'
  pad entry 40
  printf '\x01\x00\x01\x00\x00\x00\x00\x00'
} >data/ogg/radio.rad
printf 'Music Channel 5\nMusic Game 1\n' >>cfg.txt

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sdlaudio.raw"
start_race_to_green /track=IJ3/laps=1
green=$(($(stat -c %s sdlaudio.raw) / 176400 + 2))
sleep 4
stop_program "$pid" || exit 1
grep -q "^Music Channel 2$" cfg.txt || { echo "cfg.txt:"; grep "Music" cfg.txt; exit 1; }
"$tones" sdlaudio.raw >tones.txt || exit 1
# Columns: start (s), level (RMS), tone (Hz). The idling engine alone is
# about 20.
awk -v from="$green" '
  $1 >= from && $2 >= 200 { loud++ }
  END {
    print loud / 4 " s of music after the green light"
    exit loud >= 8 ? 0 : 1
  }' tones.txt || { cat tones.txt; exit 1; }
