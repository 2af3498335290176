#!/usr/bin/env bash
# The race setup's start grid files and the track selection's layouts, as a
# user would use them. "/sp" on Harnwick sends the configuration's newest
# layout. A grid with a computer driver is saved as "two"; with the driver
# removed, "load" and the file "two" bring him back. The track selection
# lists the configuration's layouts with the newest selected: picking one
# makes it the newest, "Clear" leaves none selected, "Delete" asks and
# removes the file; the next setup sends the layout picked last.
# Screenshots go to $TVN_SHOTS when set.
#   setup_grids_layouts_program_test.sh PROGRAM DATA_FOLDER
# Exits 77 (skipped) without a display or xdotool.
source "$(dirname "$0")/program_test_common.sh"

empty_layout() { # name, time
  printf 'TVNLYT\x00\xfb\x00\x00\x01\x01' >"data/layout/$1.lyt"
  touch -d "$2" "data/layout/$1.lyt"
}
empty_layout HY1_ "2020-01-01 10:00"
empty_layout HY1_alpha "2020-01-02 10:00"
empty_layout HY1_beta "2020-01-03 10:00"
rm -f data/grids/*.rac

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 300 logged "entry screen" || fail "no entry screen"

after "setup: layout HY1_beta" typed "/sp"
# The grid: the header's "save" and "load" beside "Start grid".
after "computer driver .* joins" click_at -0.7 -0.475
save_two() {
  click_at -0.45 -0.375
  xdotool type --delay 50 two
  keys Return
}
after "setup: grid two saved" save_two
[[ "$(head -c 6 data/grids/two.rac 2>/dev/null)" == "TVNGSC" ]] || fail "no two.rac"
shot setup_grid
click_at -0.925 -0.275
click_at -0.35 -0.375
shot grid_files
after "setup: grid two loaded, .*, 2 players" click_at 0.5 -0.85

# The layouts of Harnwick's first configuration, the newest selected.
after "track screen" click_at -0.8 0.7
shot layouts
after "track: layout HY1_alpha chosen" click_at 0.0 -0.575
[[ data/layout/HY1_alpha.lyt -nt data/layout/HY1_beta.lyt ]] || fail "alpha is not the newest"
after "track: layout HY1_ chosen" click_at 0.24 -0.675
shot layout_cleared
# The list is newest first: alpha, beta.
after "track: layout HY1_beta chosen" click_at 0.0 -0.575
click_at 0.11 -0.675
shot delete_layout
after "track: layout HY1_beta deleted" keys Return
[[ ! -e data/layout/HY1_beta.lyt && -e data/layout/HY1_.lyt ]] || fail "the wrong layouts left"
after "track: layout HY1_alpha chosen" click_at 0.0 -0.625
keys Escape
after "setup: closed" keys Escape
after "setup: layout HY1_alpha" typed "/sp"
stop_program "$pid" || exit 1
