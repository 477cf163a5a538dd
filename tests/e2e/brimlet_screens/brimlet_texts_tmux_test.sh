#!/usr/bin/env bash
# brimlet's texts shown whole at 80 columns, in tmux on the simulated machine: the repair
# question of a failed disk (longer than a box's line) wrapped, not cut; the Enclosure Status
# list starting with its first value, not an empty row; the screen under the free-disk list
# and its type menu given back whole when they close; a firmware image's refusal wrapped. Every wait has a deadline; the tmux
# server is killed on every exit.
set -u
prog=${1:?usage: brimlet_texts_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
ctrlsim=${2:?usage: brimlet_texts_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
writer=${3:?usage: brimlet_texts_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
sock="raidsuite-brimlet-texts-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"
pane() { tm capture-pane -p -t b 2>/dev/null; }
# shows_again NAME BEFORE: once the pane has settled, it shows BEFORE again; else a failure
# with the lines that differ.
shows_again() {
  wait_settled || :
  if [ "$pane_now" = "$2" ]; then pass; return; fi
  fail "$1: the screen is not what it was"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$pane_now") | sed 's/^/  diff /' | head -20
}

# ---- The repair question: its 85 characters over two lines of the box ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
# A frozen clock: the pool's hot fix drive would take the failed disk's place 5 s on.
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
"$ctrlsim" fault disk 0 0 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
step "repair" "Summary" r
step "repair list" " Select Drive to repair " Enter
step "its disk" "ID 1 of Logical Drive 3 has" Enter
wait_for "│ +failed\. +│" 3 && pass || fail "the question is cut: no 'failed.' in its box"
wait_for "Do you want to replace it \? \(Y/N\)" 1 && pass || fail "no question line"
step "no" " Select Drive to repair " n
end_session

# ---- Enclosure Status: the first row is the alarm's ----
"$ctrlsim" init --force --sample enclosure >/dev/null || { echo "FAIL: ctrlsim init enclosure"; exit 1; }
start
step "physical devices" "RS-ENCL BAY 6" p
step "the processor" " Configure Disk " Down Down Down Down Down Enter
step "enclosure status" "Audible Alarm Status" e
pane | awk '/ Enclosure Status /{getline; print; exit}' | grep -q "Audible Alarm Status" && pass ||
  fail "the list does not start with the alarm's row"
step "leave the status" "Rescan for new device" Escape
step "leave the devices" "Configure Physical Devices" Escape
quit

# ---- The free-disk list and its type menu closed: what lay under them comes back ----
"$ctrlsim" init --force --sample empty >/dev/null || { echo "FAIL: ctrlsim init empty"; exit 1; }
start
wait_settled || :
menu=$pane_now
step "host drives" " Select Host Drive " h
wait_settled || :
hosts=$pane_now
step "create line" " Choose Type " End Enter
step "Esc" " Select Host Drive " Escape
shows_again "Esc from the free disks" "$hosts"
step "create line again" " Choose Type " End Enter
step "a disk" "^│\* " Space
step "type menu" "Create a Host Drive from the selected disks" Enter Enter
step "yes" "0   PD_[A-Z][0-9]{3} " y
step "leave the host drives" "Configure Physical Devices" Escape
shows_again "the host drives left after a new one" "$menu"
quit

# ---- A firmware image refused: its reason, longer than a box's line, wrapped ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init default"; exit 1; }
mkdir -p "$work/fw"
"$writer" "$work/fw/rs6120.bin" 0x00220105 || fail "image writer"
# 32 bytes more than the last section's data claims.
head -c 32 /dev/zero >> "$work/fw/rs6120.bin"
start
step "configure controller" " Configure Controller " c
step "firmware update" "Path: " f
step "the folder" "rs6120\.bin .* Firmware" C-y "$work/fw" Enter
step "the image" "Unable to read/write from/to file" Enter
step "the reason" "rs6120\.bin: section [0-9]+ claims [0-9]+ bytes of data, the file holds [0-9]+" Enter
wait_for "│ +offset [0-9]+\) +│" 1 && pass || fail "the reason is cut: no 'offset ...)' in its box"
step "back" " Configure Controller " Enter
step "leave configure controller" "Configure Physical Devices" Escape
quit

echo "$passes passed, $failures failed"
((failures == 0))
