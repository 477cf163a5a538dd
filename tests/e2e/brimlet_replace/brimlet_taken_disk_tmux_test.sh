#!/usr/bin/env bash
# Two brimlets on one machine directory choose the same free disk of the default machine (the
# disk at ID 5 of the first channel): the first makes a logical drive of it; the second, whose
# list still shows the disk as free, reads that the disk is no longer free instead of the
# controller's refusal, and then sees the drives as they are. The two programs run in two
# windows of the tmux session; the helpers talk to the window selected. Every wait has a
# deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_taken_disk_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_taken_disk_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-taken-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# to_window N: the helpers talk to brimlet N (0 or 1) from here on.
to_window() { tm select-window -t "b:$1" || fail "select-window $1"; }

# From the Advanced Setup menu to the list of free disks of a new logical drive.
to_free_disks() {
  step "$1: logical drives" " Select Logical Drive " l
  step "$1: create line" " Select Physical Drive " End Enter
  wait_for "SCSI-. 5 " 2 && pass || fail "$1: the free disk is not offered"
}

# A single drive of the marked disk: the question, then the size.
single_drive_of_the_disk() {
  step "$1: mark the disk" "\* SCSI-. 5 " Space
  step "$1: single drive question" "Create a SINGLE Drive from the selected disks" Enter
}

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
start
tm new-window -t b -c "$work" \
  "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || fail "tmux new-window"
wait_for " Select interface " 15 && pass || fail "second: no interface menu"
step "second: the local interface" " Select Controller " Enter
step "second: controller" "Express Setup" Enter
step "second: Advanced Setup" "Configure Physical Devices" F4
to_free_disks second

to_window 0
to_free_disks first
single_drive_of_the_disk first
step "first: yes" "Drive Size" y
step "first: full size" " Select Logical Drive " Enter
wait_for " 9   PD_A005 " 2 && pass || fail "first: no new drive row"
drives_before=$("$ctrlsim" show | grep -cE '^ +logical [0-9]+ ')

to_window 1
# The second list was read before the disk was taken.
wait_for "SCSI-. 5 " 2 && pass || fail "second: the disk is no longer listed"
single_drive_of_the_disk second
step "second: yes: refused" "is no longer free" y
wait_for "at channel SCSI-., ID 5 is no longer free" 2 && pass || fail "second: the words do not name the disk"
tm capture-pane -p -t b | grep -q "REASSIGN FAILURE\|error code" && fail "second: the controller's refusal shown" || pass
# The list as it is now: no free disk is left, then the logical drives with the first's new one.
step "second: the box closes" "No suitable disks found" Space
step "second: the drives as they are" " Select Logical Drive " Space
wait_for " 9   PD_A005 " 2 && pass || fail "second: the new drive is not listed"
drives_after=$("$ctrlsim" show | grep -cE '^ +logical [0-9]+ ')
[ "$drives_before" = "$drives_after" ] && pass || fail "the second made a drive: $drives_before -> $drives_after"

step "second: leave the logical drives" "Configure Physical Devices" Escape
step "second: leave the menu" " Select Controller " Escape
step "second: quit question" "Do you really want to quit" Escape
step "second: quit" "EXIT=0" y
to_window 0
step "first: leave the logical drives" "Configure Physical Devices" Escape
quit

echo "$passes checks passed, $failures failed"
((failures == 0))
