#!/usr/bin/env bash
# Two brimlets on one machine directory choose the same free disk of the default machine (the
# disk at ID 5), to make a logical drive of it, to add it to the array as a hot fix drive or
# to make a host drive of it, or the same two free logical drives to make an array drive of
# them: the first gets them; the second, whose list still shows them as free, reads that the
# disk or drive is no longer free instead of the controller's refusal, and then sees the lists
# as they are. The two programs run in two windows of the tmux session; the helpers talk to
# the window selected. Every wait has a deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_taken_disk_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_taken_disk_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-taken-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# to_window N: the helpers talk to brimlet N (0 or 1) from here on.
to_window() { tm select-window -t "b:$1" || fail "select-window $1"; }

# The rows the lists show of what the journeys choose: the free disk at ID `id`, and the free
# logical drives 7 and 9 (the latter made of that disk by the array journey's machine).
disk_row() { echo "SCSI-. $id "; }
drive_row() { echo " $1   LD_00$1 "; }

# to_list JOURNEY WHO: from the Advanced Setup menu to the list that offers what the journey
# chooses.
to_list() {
  case $1 in
    logical)
      step "$1, $2: logical drives" " Select Logical Drive " l
      step "$1, $2: create line" " Select Physical Drive " End Enter ;;
    hotfix)
      step "$1, $2: array drives" " Select Array Drive " a
      step "$1, $2: array menu" " Array Drive " Enter
      step "$1, $2: add hot fix" " Select Drive to be added " d ;;
    host)
      step "$1, $2: host drives" " Select Host Drive " h
      step "$1, $2: create line" " Select Physical Drive " End Enter ;;
    array)
      step "$1, $2: array drives" " Select Array Drive " a
      step "$1, $2: create line" " Select Drives " End Enter
      wait_for "$(drive_row 9)" 2 && pass || fail "$1, $2: the free drive 9 is not offered"
      return ;;
  esac
  wait_for "$(disk_row)" 2 && pass || fail "$1, $2: the free disk is not offered"
}

# choose JOURNEY WHO PATTERN: the free disk (or drives) chosen and the questions answered,
# until PATTERN.
choose() {
  case $1 in
    logical)
      step "$1, $2: mark the disk" "\* $(disk_row)" Space
      step "$1, $2: single drive question" "Create a SINGLE Drive from the selected disks" Enter ;;
    hotfix)
      step "$1, $2: the disk" "Do you want to add the drive to the array" Enter ;;
    host)
      step "$1, $2: mark the disk" "\* $(disk_row)" Space
      # Enter ends the selection, Enter again takes the type offered for one disk.
      step "$1, $2: host drive question" "Create a Host Drive from the selected disks" Enter Enter ;;
    array)
      step "$1, $2: drive 7" "Do you want to select it" Down Space
      step "$1, $2: drive 7 the master" "M $(drive_row 7)" y
      step "$1, $2: drive 9" "\* $(drive_row 9)" Down Space
      step "$1, $2: RAID 0" "Strip. Size" Enter 0
      step "$1, $2: stripe size" "Do you want to create the Array Drive" Enter ;;
  esac
  step "$1, $2: yes" "$3" y
}

# The drives of the machine, to see that the second brimlet changed none.
drives() { "$ctrlsim" show | grep -E '^ +(logical|array|host) [0-9]+ '; }

# taken JOURNEY: both brimlets reach the list, the first takes the disk, then the second.
taken() {
  local journey=$1 drives_before drives_after
  "$ctrlsim" init --force --sample default >/dev/null || { fail "ctrlsim init"; return; }
  id=5
  case $journey in
    hotfix)
      # The free disk (entry 0x0150, ID 5) made as large as the array's larger components.
      "$ctrlsim" dump | awk '/^\[device /{d=0} /^entry = 0x0150$/{d=1} d&&/^capacity = /{$0="capacity = 35566480"} 1' \
        > "$work/larger.txt" && "$ctrlsim" load "$work/larger.txt" >/dev/null || fail "ctrlsim load" ;;
    array)
      # Logical drive 9 of the free disk, free beside logical drive 7 (host drive 2).
      "$ctrlsim" dump | awk '/^\[array 0 1\]$/{print "[logical 0 9]\nkind = disk\ndisks = 0:4\nname = \"LD_009\"\nformat_reserve = yes\n"} 1' \
        > "$work/drive9.txt" && "$ctrlsim" load "$work/drive9.txt" >/dev/null || fail "ctrlsim load" ;;
  esac
  start
  tm new-window -t b: -c "$work" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || fail "tmux new-window"
  wait_for " Select interface " 15 && pass || fail "second: no interface menu"
  step "second: the local interface" " Select Controller " Enter
  step "second: controller" "Express Setup" Enter
  step "second: Advanced Setup" "Configure Physical Devices" F4
  to_list "$journey" second

  to_window 0
  to_list "$journey" first
  case $journey in
    logical)
      choose "$journey" first "Drive Size"
      step "$journey, first: full size" " Select Logical Drive " Enter
      wait_for " 9   PD_A005 " 2 && pass || fail "$journey, first: no new drive row" ;;
    hotfix)
      choose "$journey" first "Choose Type"
      step "$journey, first: pool hot fix" " Array Drive " Down Enter
      # The drive is made and joins after the type is chosen: the machine is polled.
      holds "$journey, first: no new hot fix drive" machine_shows "logical 9 .*pool hot fix" ;;
    host)
      choose "$journey" first " Select Host Drive "
      wait_for " 9   PD_A005 " 2 && pass || fail "$journey, first: no new host drive row" ;;
    array)
      choose "$journey" first "Drive Size"
      step "$journey, first: full size" " Select Array Drive " Enter
      holds "$journey, first: no new array" machine_shows "array [0-9]+ +RAID-0 +components 7 9 " ;;
  esac
  drives_before=$(drives)

  to_window 1
  # The second list was read before the disk or drives were taken.
  case $journey in
    array) wait_for "$(drive_row 9)" 2 && pass || fail "$journey, second: the drive is no longer listed" ;;
    *) wait_for "$(disk_row)" 2 && pass || fail "$journey, second: the disk is no longer listed" ;;
  esac
  if [ "$journey" = hotfix ]; then
    # The type is asked before the disk is made a drive: the refusal follows it.
    choose "$journey" second "Choose Type"
    step "$journey, second: pool hot fix" "is no longer free" Down Enter
  else
    choose "$journey" second "is no longer free"
  fi
  case $journey in
    array) wait_for "Logical Drive 7 is no longer free" 2 && pass || fail "$journey, second: the words do not name the drive" ;;
    *) wait_for "at channel SCSI-., ID $id is no longer free" 2 && pass || fail "$journey, second: the words do not name the disk" ;;
  esac
  tm capture-pane -p -t b | grep -q "REASSIGN FAILURE\|error code" && fail "$journey, second: the controller's refusal shown" || pass
  # The lists as they are now: no free disk is left, nor two free drives.
  case $journey in
    logical)
      step "$journey, second: the box closes" "No suitable disks found" Space
      step "$journey, second: the drives as they are" " Select Logical Drive " Space
      wait_for " 9   PD_A005 " 2 && pass || fail "$journey, second: the new drive is not listed"
      step "$journey, second: leave the logical drives" "Configure Physical Devices" Escape ;;
    hotfix)
      step "$journey, second: the box closes" " Array Drive " Space
      step "$journey, second: add hot fix again" " Select Drive to be added " d
      wait_for "$(disk_row)" 1 && fail "$journey, second: the disk is still offered" || pass
      step "$journey, second: leave the list" " Array Drive " Escape
      step "$journey, second: leave the menu" " Select Array Drive " Escape
      step "$journey, second: leave the array drives" "Configure Physical Devices" Escape ;;
    host)
      step "$journey, second: the box closes" "No suitable disks found" Space
      step "$journey, second: the host drives as they are" " Select Host Drive " Space
      wait_for " 9   PD_A005 " 2 && pass || fail "$journey, second: the new host drive is not listed"
      step "$journey, second: leave the host drives" "Configure Physical Devices" Escape ;;
    array)
      step "$journey, second: the box closes" "Not enough drives found" Space
      step "$journey, second: the arrays as they are" " Select Array Drive " Space
      wait_for " 7   [^ ]+ +[a-z]+ .*RAID-0 " 2 && pass || fail "$journey, second: the new array is not listed"
      step "$journey, second: leave the array drives" "Configure Physical Devices" Escape ;;
  esac
  drives_after=$(drives)
  [ "$drives_before" = "$drives_after" ] && pass ||
    fail "$journey: the second changed the drives: $(diff <(echo "$drives_before") <(echo "$drives_after") | tr '\n' ' ')"

  step "second: leave the menu" " Select Controller " Escape
  step "second: quit question" "Do you really want to quit" Escape
  step "second: quit" "EXIT=0" y
  to_window 0
  end_session
}

for journey in logical hotfix host array; do taken "$journey"; done

echo "$passes checks passed, $failures failed"
((failures == 0))
