#!/usr/bin/env bash
# Drives brimlet in tmux over the simulated machine and checks that a free disk of the same
# model as an array's components is offered where a disk as big as a component is needed:
# as the hot fix drive of a RAID-5 array made of new single drives on the `empty` sample, as
# the new disk of a RAID-0 array changed to RAID-5, and as the hot fix drive of the RAID-10
# array of the `enclosure_drives` sample. Every wait has a deadline; the tmux server is
# killed on every exit.
set -u
prog=${1:?usage: brimlet_same_model_disk_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_same_model_disk_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-same-disk-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# Channel 0 (label SCSI-B) holds the members' disk model only: each disk a drive of 8683 MB
# and the room its format keeps.
small_disk() { echo "Disk +SCSI-B $1 .* [0-9]+ MB"; }

# single_drives N: from the Advanced Setup menu, N single drives of the first free disks
# (channel 0's), back at the menu.
single_drives() {
  local n
  step "logical drives" " Select Logical Drive " l
  for ((n = 1; n <= $1; n++)); do
    step "create line $n" " Select Physical Drive " End Enter
    step "mark the first free disk $n" "\\* SCSI-B" Space
    step "single drive $n" "SINGLE" Enter
    step "yes $n" "Drive Size" y
    step "size $n" " Select Logical Drive " Enter
  done
  step "leave the logical drives" "Configure Physical Devices" Escape
}
# new_array COUNT LEVEL_KEY: an array of the COUNT single drives at the level the key chooses.
new_array() {
  local n
  step "array drives" " Select Array Drive " a
  step "create line" " Select Drives " End Enter
  step "first drive: possibly the boot drive" "possibly the boot drive" Space
  step "the first is the master" "M +0 " y
  for ((n = 1; n < $1; n++)); do step "drive $n" "\\* +$n " Down Space; done
  step "level menu" "Choose Type" Enter
  step "level" "Strip. Size" "$2"
  step "stripe size" "All data of the selected drives will be destroyed" Enter
  step "yes" "Drive Size \\(" y
  step "size" " Select Array Drive " Enter
}

# ---- The hot fix drive of a RAID-5 array of new single drives ----
"$ctrlsim" init --force --sample empty >/dev/null || { echo "FAIL: ctrlsim init empty"; exit 1; }
start
single_drives 3
new_array 3 5
shown "the new array" "RAID5 +build"
step "array menu" " Array Drive " Enter
step "add hot fix drive" " Select Drive to be added " d
shown "the next disk of the members' model" "$(small_disk 3)"
# The cursor stands on the first disk offered, the one of the members' model.
step "that disk" "Do you want to add the drive to the array" Enter
step "yes" "Choose Type" y
step "private" " Select Array Drive " Enter
wait_gone "Choose Type" 5 && pass || fail "the type menu stays"
# The drive is made and joins once the type is chosen: the machine is polled.
holds "no hot fix drive in the array" machine_file_has "^hot_fix = [0-9]+$"
end_session

# ---- The new disk of a RAID-0 array changed to RAID-5 ----
"$ctrlsim" init --force --sample empty >/dev/null || { echo "FAIL: ctrlsim init empty"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
start
single_drives 2
new_array 2 0
shown "the new array" "RAID0 +ready"
step "array menu" " Array Drive " Enter
step "expand menu" " Expand " x
step "change RAID type" "Choose Type" c
step "RAID 5" " Select Drive to be added " 5
shown "the next disk of the members' model" "$(small_disk 2)"
step "that disk" "not redundant during the Online Expansion" Enter
step "yes" "Progress Information Pass 1/2" y
until_holds 10 machine_shows "^ +array [0-9]+ .*components [0-9]+ [0-9]+ [0-9]+ " && pass ||
  fail "the array did not take a third component: $("$ctrlsim" show | grep -E '^ +array ')"
end_session

# ---- The hot fix drive of the enclosure_drives sample's RAID-10 array ----
"$ctrlsim" init --force --sample enclosure_drives >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
start
step "array drives" "RAID10 +ready" a
step "array menu" " Array Drive " Enter
step "add hot fix drive" " Select Drive to be added " d
# The free disk at channel 0, position 4: target id 5.
shown "the free disk of the members' model" "$(small_disk 5)"
end_session

echo "$passes checks passed, $failures failed"
((failures == 0))
