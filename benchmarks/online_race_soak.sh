#!/usr/bin/env bash
# Soak run of an online race: a host and two guests on loopback race about
# ten minutes with two computer drivers (the two-copies program test with a
# longer race), then every copy's results and sync checks are compared.
# Prints how long the race ran and how many sync checks every copy shared;
# exits as the program test does (0 all alike, 1 a difference, 77 no display).
#   benchmarks/online_race_soak.sh PROGRAM DATA_FOLDER [LAPS]
# Run from the build folder, e.g.
#   cd build/test && xvfb-run -a bash ../../benchmarks/online_race_soak.sh bin/tvn bin/data
# LAPS (default 30) laps of the 357 m car park circuit take about ten minutes.
here="$(cd "$(dirname "$0")" && pwd)"
RACE_TRACK="${RACE_TRACK:-HY3}" RACE_LAPS="${3:-30}" \
  exec bash "$here/../tests/scripts/online_race_program_test.sh" "$1" "$2"
