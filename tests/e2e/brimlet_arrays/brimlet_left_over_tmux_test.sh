#!/usr/bin/env bash
# A level change and an expansion stopped after their new component was made of a free disk
# (the controller refuses the change request, then the console is killed while it shows the
# refusal, so that no maintenance hold outlives it on the frozen clock): the next brimlet
# names the drive left behind for what it is, and takes it as the new component, or removes
# it so that its disk is offered again (a removal the controller refuses is shown and leaves
# the drive). Every wait has a deadline; the tmux server is killed
# on every exit.
set -u
prog=${1:?usage: brimlet_left_over_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_left_over_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-left-over-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# The logical drive on the free disk (channel 0, position 4), as ctrlsim shows it.
drive_on_free_disk() { "$ctrlsim" show | grep -E '^ +logical [0-9]+ +disk +disks 0:4 '; }
# The default machine on a frozen clock, its free disk as large as channel 1's; with `raid0`
# its array a RAID-0 named "RAID0".
machine() {
  "$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
  "$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
  sed -i '/^serial = "RS40005"$/{n;s/^capacity = .*/capacity = 35566480/}' "$RAIDSUITE_ROOT/controllers.txt"
  if [ "${1:-}" = raid0 ]; then
    sed -i -e 's/^level = 5$/level = 0/' -e 's/^name = "RAID5"$/name = "RAID0"/' "$RAIDSUITE_ROOT/controllers.txt"
  fi
}
to_expand_menu() {  # to_expand_menu ARRAY_PATTERN
  step "array drives" "$1" a
  step "array menu" " Array Drive " Enter
  step "expand menu" " Expand " x
}
# left_behind NAME: the drive on the free disk stands in no array and without a host drive.
left_behind() {
  local line number
  line=$(drive_on_free_disk)
  number=$(printf '%s\n' "$line" | awk '{print $2}')
  if [ -z "$number" ]; then fail "$1: no drive on the free disk"; return; fi
  pass
  "$ctrlsim" show | grep -qE "^ +host [0-9]+ +on drive $number " && fail "$1: drive $number has a host drive" || pass
  "$ctrlsim" show | grep -qE "^ +array .*components( [0-9]+)* $number( |$)" && fail "$1: drive $number is a component" || pass
  left=$number
}
# stopped_level_change: RAID-0 to RAID-5 over the free disk, the migration refused, brimlet killed.
stopped_level_change() {
  machine raid0
  "$ctrlsim" fault firmware-status 0x1000002E 0xFFFE >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
  start
  to_expand_menu "RAID0 +ready"
  step "change RAID type" "Choose Type" c
  step "RAID 5" " Select Drive to be added " 5
  shown "the free disk" "Disk +SCSI-B 5 "
  step "the free disk" "not redundant during the Online Expansion" Enter
  step "yes: the migration refused" "Controller returned error code" y
  end_session
  left_behind "the stopped level change"
}
left=""

# ---- A stopped level change: its drive taken as the new component ----
stopped_level_change
start
to_expand_menu "RAID0 +ready"
step "change RAID type" "Choose Type" c
step "RAID 5" "Logical Drive $left \\(PD_A005, channel SCSI-B, ID 5" 5
shown "what the drive is" "is a single disk that belongs to no Array Drive or RAID 1"
shown "what the drive lacks" "drive and carries no Host Drive: a change that was stopped"
shown "how it came" "before it ended may have left it\."
shown "the question" "Do you want to add the drive to the array \\? \\(Y/N\\)"
step "take it" "not redundant during the Online Expansion" y
step "yes" "Progress Information Pass 1/2" y
until_holds 10 machine_shows "^ +array 1 +RAID-4 +components 1 2 3 4 $left " && pass ||
  fail "drive $left is not the new component: $("$ctrlsim" show | grep -E '^ +array ')"
end_session

# ---- The same drive removed: its disk is offered again ----
stopped_level_change
start
to_expand_menu "RAID0 +ready"
step "change RAID type" "Choose Type" c
step "RAID 5" "Logical Drive $left \\(PD_A005" 5
step "not taken" "Without Logical Drive $left its disk is free again" n
shown "the removal question" "All data of the drive will be lost"
step "removed" " Select Drive to be added " y
shown "the disk offered again" "Disk +SCSI-B 5 "
until_fails 10 drive_on_free_disk >/dev/null && pass || fail "the drive stays: $(drive_on_free_disk)"
step "leave the list" " Expand " Escape
end_session

# ---- The removal refused by the controller: the refusal is shown, the drive stays ----
stopped_level_change
"$ctrlsim" fault firmware-status 0xF 0xFFFE >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
to_expand_menu "RAID0 +ready"
step "change RAID type" "Choose Type" c
step "RAID 5" "Logical Drive $left \\(PD_A005" 5
step "not taken" "Without Logical Drive $left its disk is free again" n
step "remove: refused" "Controller returned error code" y
step "the list without the disk" " Select Drive to be added " Enter
[ -n "$(drive_on_free_disk)" ] && pass || fail "the drive is gone"
end_session

# ---- A stopped expansion of the RAID-5 array: its drive taken as the new disk ----
machine
"$ctrlsim" fault firmware-status 0x1000002A 0xFFFE >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
to_expand_menu "RAID5 +ready"
step "add hard disk" "SCSI-B +5 " a
step "mark the free disk" "\\* SCSI-B +5 " Space
step "the disk" "not redundant during the Online Expansion" Enter
step "yes: the migration refused" "Controller returned error code" y
end_session
left_behind "the stopped expansion"
start
to_expand_menu "RAID5 +ready"
step "add hard disk" "Logical Drive $left \\(PD_A005, channel SCSI-B, ID 5" a
# No other disk is free: the expansion question follows at once.
step "take it" "not redundant during the Online Expansion" y
tm send-keys -t b y
until_holds 10 machine_shows "^ +array 1 .*components 1 2 3 4 $left " && pass ||
  fail "drive $left did not join the array: $("$ctrlsim" show | grep -E '^ +array ')"
end_session

echo "$passes checks passed, $failures failed"
((failures == 0))
