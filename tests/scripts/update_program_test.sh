#!/usr/bin/env bash
# The update check against a fake master server on loopback (fake_master.py,
# beside this script, with an update folder): Multiplayer -> List of Hosts
# asks for the list with the update setting on, the master answers with two
# update files and two mirrors, and the update screen opens. A click on the
# broken mirror downloads each file from the main update server instead (the
# "Update Server" setting), checks it and saves it in data/update; nothing
# else is written or run. Back asks for the list again, now without the
# update, and the hosts are listed.
#   update_program_test.sh PROGRAM DATA_FOLDER
# Screenshots go to $TVN_SHOTS when it is set.
source "$(dirname "$0")/program_test_common.sh"
script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v python3 >/dev/null || { echo "no python3"; exit 77; }

fail() {
  echo "$1"
  for f in master.txt deb.log; do
    echo "--- $f:"
    tail -40 "$f" 2>/dev/null
  done
  [[ -n "${pid:-}" ]] && stop_program "$pid"
  [[ -n "${master_pid:-}" ]] && kill "$master_pid" 2>/dev/null
  exit 1
}

master_port="$(free_port)"
((master_port > 0)) || fail "no free port"
mkdir -p offered
printf 'the first update file\n' >offered/notes.txt
head -c 70000 /dev/urandom >offered/patch.bin
python3 "$script_dir/fake_master.py" "$master_port" master.ready offered >master.txt 2>&1 &
master_pid=$!
wait_for 100 grep -qs ready master.ready || fail "the fake master did not start"
http_port="$(sed -n 's/^http //p' master.ready)"
printf 'Ply Name Guesty\nMaster Server 127.0.0.1\nMaster Port %d\nMP Filter 0\n' "$master_port" >>cfg.txt
printf 'Update Server 127.0.0.1:%d/main/\n' "$http_port" >>cfg.txt
cp tvn tvn.before

TVN_ROOT="$work" ./tvn </dev/null &
pid=$!
window=""
wait_for 600 find_window || fail "no window"
wait_for 600 logged "entry screen" || fail "no entry screen"
sleep 2
open_host_list
wait_for 300 logged "update: screen opened" || fail "the update screen did not open"
wait_for 300 grep -q "update: b'MIR" master.txt || fail "the mirrors were not asked for"
keep_shot update_screen 2

# The first mirror ("Broken mirror") answers 404: each file comes from the
# main update server.
for ((try = 0; try < 5; ++try)); do
  click_at -0.5 -0.575
  wait_for 50 logged "update: from 127.0.0.1" && break
done
logged "update: from 127.0.0.1:$http_port/broken/" || fail "the mirror was not chosen"
wait_for 600 logged "update: Update files saved in data/update" || fail "the files were not saved"
cmp offered/notes.txt data/update/notes.txt || fail "notes.txt differs"
cmp offered/patch.bin data/update/patch.bin || fail "patch.bin differs"
grep -q "http: /broken/notes.txt not found" master.txt || fail "the mirror was not asked first"
grep -q "http: /main/patch.bin sent" master.txt || fail "the main server did not give the file"
cmp tvn tvn.before || fail "the program changed"
keep_shot update_done 1

# Back: the list is asked for again, without the update this time.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Escape
wait_for 600 logged "hosts: 39 listed" || fail "the list did not come after the update"
(($(grep -c "update offered" master.txt) == 1)) || fail "the update was offered twice"
cat master.txt
kill "$master_pid" 2>/dev/null
stop_program "$pid" || exit 1
