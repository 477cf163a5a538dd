#!/usr/bin/env bash
# Drives brimlet's array journeys on the simulated machine in tmux and checks that the
# machine does what the user chose: a RAID-5 array built with the 32 KB stripe chosen in
# "Strip. Size"; the drive made of a free disk for its hot fix taken away again when Esc
# leaves "Choose Type"; and the Configure Disk
# menu of a removable disk that follows Lock Disk and Unlock Disk at once. Every wait has a
# deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_array_choices_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_array_choices_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-choices-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

machine() { cat "$RAIDSUITE_ROOT/controllers.txt"; }

# ---- A RAID-5 array of three single drives of channel 0's disks, 32 KB stripes ----
"$ctrlsim" init --force --sample empty >/dev/null || { echo "FAIL: ctrlsim init empty"; exit 1; }
start
step "logical drives" " Select Logical Drive " l
for n in 1 2 3; do
  step "create line $n" " Select Physical Drive " End Enter
  step "mark the first free disk $n" "\\* SCSI-" Space
  step "single drive $n" "SINGLE" Enter
  step "yes $n" "Drive Size" y
  step "size $n" " Select Logical Drive " Enter
done
step "leave the logical drives" "Configure Physical Devices" Escape
step "array drives" " Select Array Drive " a
step "create line" " Select Drives " End Enter
step "first drive: possibly the boot drive" "possibly the boot drive" Space
step "the first is the master" "M +0 " y
step "second drive" "\\* +1 " Down Space
step "third drive" "\\* +2 " Down Space
step "level menu" "Choose Type" Enter
step "RAID 5" "Strip. Size" Enter
# The menu stands on the preset, 128 KB from firmware x.24 on: two lines up is 32 KB.
step "32 KB" "All data of the selected drives will be destroyed" Up Up Enter
step "yes" "Drive Size \\(" y
step "size" " Select Array Drive " Enter
shown "the new array" "RAID5 +build"
machine | awk '/^\[array 0 /{a=1} a && /^stripe = /{print; exit}' | grep -qx "stripe = 64" && pass ||
  fail "the array is not striped by 64 sectors: $(machine | grep '^stripe')"
"$ctrlsim" dump | grep -qx "stripe = 64" && pass || fail "ctrlsim dump shows no 64-sector stripe"
drives_before=$("$ctrlsim" show | grep -cE "^ +logical ")

# ---- Its hot fix drive: a free disk made a drive, then Esc in "Choose Type" ----
step "array menu" " Array Drive " Enter
step "add hot fix drive" " Select Drive to be added " d
# Channel 1 (label SCSI-A) holds four free disks of 17399 MB.
shown "a free disk of channel 1" "Disk +SCSI-A 0 .* 17399 MB"
step "that disk" "Do you want to add the drive to the array" Enter
step "yes" "Choose Type" y
step "Esc" " Array Drive " Escape
wait_gone "Choose Type" 5 && pass || fail "the type menu stays"
until_holds 10 machine_count_is "^ +logical " "$drives_before" && pass ||
  fail "a drive was left behind ($drives_before before): $("$ctrlsim" show | grep -E '^ +(logical|host) ')"
holds_not "host drive PD_B000 left behind" machine_shows '"PD_B000"'
# Chosen again and taken as a private hot fix drive, the disk joins the array.
step "add hot fix drive again" " Select Drive to be added " d
shown "the disk again" "Disk +SCSI-A 0 .* 17399 MB"
step "that disk again" "Do you want to add the drive to the array" Enter
step "yes again" "Choose Type" y
step "private" " Select Array Drive " Enter
wait_gone "Choose Type" 5 && pass || fail "the type menu stays"
# The drive is made and joins once the type is chosen: the machine is polled.
holds "no hot fix drive in the array" machine_file_has "^hot_fix = [0-9]+$"
step "leave the array drives" "Configure Physical Devices" Escape
step "leave the menu" " Select Controller " Escape
step "the build in the leaving checks" " Progress Information: Non-destructive Array Build " Escape
step "leave the build window" "At least one array is not redundant yet" Escape
step "quit question" "Do you really want to quit" Enter
step "quit" "EXIT=0" y
end_session

# ---- Lock Disk and Unlock Disk: the next Configure Disk menu follows the machine ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
# The free disk at channel 0, position 4 (target id 5) holds a removable medium, open.
sed -i 's/^\[end\]$/[device_state 0 0 4]\nremovable = 0x05\n\n&/' "$RAIDSUITE_ROOT/controllers.txt"
start
step "physical devices" " Select Physical Drive " p
step "the removable disk" " Configure Disk " Down Down Down Down Enter
step "lock" " Select Physical Drive " l
holds "the disk is not locked" machine_file_has "^locked = yes$"
step "the disk again" " Configure Disk " Enter
# Unlock is offered now: its key unlocks.
step "unlock" " Select Physical Drive " u
deadline=$((SECONDS + 5))
while machine | grep -qx "locked = yes" && ((SECONDS < deadline)); do nap 0.1; done
if machine | grep -qx "locked = yes"; then fail "Unlock Disk was not offered after Lock Disk"; else pass; fi
step "the disk once more" " Configure Disk " Enter
step "lock again" " Select Physical Drive " l
deadline=$((SECONDS + 5))
until machine | grep -qx "locked = yes" || ((SECONDS >= deadline)); do nap 0.1; done
machine | grep -qx "locked = yes" && pass || fail "Lock Disk was not offered after Unlock Disk"
step "leave the devices" "Configure Physical Devices" Escape
quit

echo "$passes checks passed, $failures failed"
((failures == 0))
