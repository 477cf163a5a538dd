#!/usr/bin/env bash
# Drives brimlet's configuration screens on the simulated machine in tmux: the host drive
# list of the default machine, the drive information of HD0, renaming HD2, the choice of a
# new host drive; a disk plugged on the second channel found by a rescan of its id and
# surface-checked on the virtual clock; a new host drive of the free disk; the logical drive
# list, a single drive of the plugged disk and a RAID-1 drive of it with a second disk hot
# plugged; then, on the `enclosure`
# sample, the door lock of the enclosure processor and its slot table. Every wait has a
# deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_screens_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_screens_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-screens-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
# asked_again NAME SHOWN KEYS...: the keys type a value into the prompt, then Enter; the prompt
# refuses it: the value (SHOWN) stays in the field and the cursor goes back to where the field
# begins, where it stood before the keys.
asked_again() {
  local name=$1 shown=$2 start state deadline=$((SECONDS + 5))
  shift 2
  start=$(tm display-message -p -t b '#{cursor_x},#{cursor_y}')
  tm send-keys -t b "$@"
  while ((SECONDS < deadline)); do
    # One tmux command list: the cursor and the text of the same moment.
    state=$(tm display-message -p -t b '#{cursor_x},#{cursor_y}' \; capture-pane -p -t b)
    if [ "${state%%$'\n'*}" = "$start" ] && grep -qE -- "$shown" <<<"${state#*$'\n'}"; then
      pass
      return
    fi
    sleep 0.05
  done
  fail "$name"
}

start

# Host drives.
step "host drives" " Select Host Drive " h
wait_for "0   HD0 .*RAID-5    Array   1" 2 && pass || fail "HD0 row"
wait_for "1   HD1 .*RAID-1 " 2 && pass || fail "HD1 row"
wait_for "2   HD2 .*Logic\.  7" 2 && pass || fail "HD2 row"
wait_for "   Create new Host Drive" 2 && pass || fail "create line"
step "F4 on HD0" " Array/Logical Drive " F4
wait_for "RAID5 .*RAID-5" 2 && pass || fail "the array row"
step "back" " Select Host Drive " Escape
step "HD2 menu" " Host Drive " Down Down Enter
step "name prompt" "Name: " Enter
step "a name beginning with a blank" "Invalid name ' x' !" C-y Space x Enter
step "the name stays" "2   HD2 " a
step "HD2 menu again" "Change Drive Name" Enter
step "name prompt again" "Name: " Enter
step "DATA" "2   DATA " C-y D A T A Enter
step "create line" "RAIDSIM RS-9G2 ULTRA2" End Enter
wait_for "SCSI-. 5   0 i RAIDSIM" 2 && pass || fail "the free disk (id 5) offered"
step "select it" "\* .* 5   0 i RAIDSIM" Space
# With the only free disk marked, the type menu stands already: Enter, which ends the
# selection, draws nothing new, so no step can wait for its change.
tm send-keys -t b Enter
shown "type menu" " Choose Type "
step "Single Disk" "Create a Host Drive from the selected disks" Enter
step "no" " Select Physical Drive " n
tm send-keys -t b Enter
shown "type menu again" " Choose Type "
step "Single Disk again" "Create a Host Drive from the selected disks" Enter
step "yes: a fourth host drive" "9   PD_A005 .*Disk +Logic\.  9" y
wait_for "   Create new Host Drive" 2 && pass || fail "create line after the new drive"
step "leave the host drives" "Configure Physical Devices" Escape

# Physical devices: a disk plugged on the second channel, found by a rescan of its id.
"$ctrlsim" disk plug 0 1 4 --capacity 41943040 >/dev/null || fail "ctrlsim disk plug"
step "physical devices" "Rescan for new device" p
wait_for "Plug in new disk \(Hot Plug\)" 2 && pass || fail "hot plug line"
step "rescan line" " Channel " End Up Enter
step "second channel" " Select scan ID on " Down Enter
asked_again "x was not asked again" "'\*' to scan all, or '0'\.\.'15': +x " x Enter
asked_again "-1 was not asked again" "'\*' to scan all, or '0'\.\.'15': +-1 " C-y - 1 Enter
asked_again "16 was not asked again" "'\*' to scan all, or '0'\.\.'15': +16 " C-y 1 6 Enter
step "id 4" " 4   0   SIMDISK HOTPLUG +RW +20480" C-y 4 Enter
step "the new disk" " Configure Disk " End Up Up Up Enter
step "check surface" "Surface check will destroy all data" c
step "start" "Surface Check" y
"$ctrlsim" advance 60 >/dev/null || fail "ctrlsim advance"
wait_for "Surface check finished without errors" 15 && pass || fail "no M5004"
step "back to the devices" "Rescan for new device" a
step "leave the devices" "Configure Physical Devices" Escape

# Logical drives.
step "logical drives" " Select Logical Drive " l
wait_for "   Create new Logical Drive" 2 && pass || fail "create line"
wait_for " 8   LD_008 .*Pool Hot Fix" 2 && pass || fail "pool hot fix row"
# A single drive of the plugged disk, then a RAID-1 drive of it with a disk hot plugged.
step "create line" " Select Physical Drive " End Enter
step "the plugged disk" "\* SCSI-A 4   0   SIMDISK" Space
step "single drive question" "Create a SINGLE Drive from the selected disks" Enter
step "drive size" "Drive Size \(1\.\." y
asked_again "abc was not asked again" "Drive Size \(1\.\.[0-9]+ MB\): +abc " C-y a b c Enter
step "full size" " Select Logical Drive " C-y Escape
wait_for "SIMDISK|LD_0|PD_" 2 && pass || fail "the new drive row"
step "the new drive" " Log\. Drive " End Up Enter
step "add RAID 1 component" " Select Drive to be added " a
step "hot plug line" "Do you really want to do a Hot Plug\? \(Y/N\)" End Enter
step "hot plug" " Select Target ID " y
tm send-keys -t b Down Down Down Down Down Down Down Down Down
step "channel A, id 5" "Plug in the new disk at channel SCSI-A, ID 5" Enter
"$ctrlsim" disk plug 0 1 5 --capacity 41943040 >/dev/null || fail "ctrlsim disk plug 0 1 5"
step "a key" "ID 5 at channel SCSI-A\." a
step "use it: the owner column reads RAID-1" "10  PD_B004 .*RAID-1 10" y
wait_for "11  PD_B005 .*RAID-1 10" 2 && pass || fail "the plugged disk's drive in the RAID-1 drive"
# The RAID-1 drive builds 204 s on the virtual clock; over, leaving the controller shows
# no progress.
"$ctrlsim" advance 240 >/dev/null || fail "ctrlsim advance (the RAID-1 build)"
step "leave the logical drives" "Configure Physical Devices" Escape
quit

# The enclosure processor.
"$ctrlsim" init --force --sample enclosure >/dev/null || { echo "FAIL: ctrlsim init enclosure"; exit 1; }
start
step "physical devices" "RS-ENCL BAY 6" p
step "the processor" " Configure Disk " Down Down Down Down Down Enter
step "enclosure status" "Door Lock Status \.+ \(Locked\)" e
step "the lock" "Do you want to change the status" Down Enter
step "unlock" "Door Lock Status \.+ \(Unlocked\)" y
step "leave the status" "Rescan for new device" Escape
step "the processor again" " Configure Disk " Enter
step "slots" " Enclosure Slots " n
wait_for "   5   No hard disk installed in this slot" 2 && pass || fail "slot 5 empty"
wait_for "   0   SCSI-. 0   0 i RAIDSIM" 2 && pass || fail "slot 0 with its disk"
step "leave the slots" "Rescan for new device" Escape
step "leave the devices" "Configure Physical Devices" Escape
quit

echo "$passes passed, $failures failed"
((failures == 0))
