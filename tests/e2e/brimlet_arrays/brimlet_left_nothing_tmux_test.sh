#!/usr/bin/env bash
# Journeys that end without their change leave the machine as they found it: a hot fix, a
# RAID-1 component and a level change the controller refuses, a hot fix console killed (and
# hung up) at "Choose Type", a host drive console killed at "Strip. Size" or refused its
# array build (the drive a kill at its RAID-1 capacity question leaves is named by the next
# host drive journey and removed), and an array build the controller refuses, whose chosen drives get their host drives back. For each,
# `ctrlsim dump` after equals the dump before, apart from the request counters and events.
# The repair list shows a RAID-1 drive with a failed member as failed, the logical drive
# list a pool hot fix drive by its whole owner text, and the Array Drive menu opens over
# the array list. Every wait has a deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_left_nothing_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_left_nothing_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-left-nothing-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# The machine file without what every request changes (the events and the I/O counters)
# and the virtual clock's time, which a test moves on past a killed console's hold.
machine_config() {
  "$ctrlsim" dump | awk '/^\[/{skip = /^\[(events|event |io )/; m = /^\[machine\]/} !skip && !(m && /^time = /)'
}
config() { machine_config; }
# machine SAMPLE: a fresh machine on a frozen clock, its configuration kept in `before`.
machine() {
  "$ctrlsim" init --force --sample "$1" >/dev/null || { echo "FAIL: ctrlsim init $1"; exit 1; }
  "$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
  before=$(config)
}
# unchanged NAME: the configuration is as it was before the journey (polled: the last
# requests may still be on their way).
unchanged() {
  local deadline=$((SECONDS + 10)) now
  while :; do
    now=$(config)
    [ "$now" = "$before" ] && break
    ((SECONDS < deadline)) || break
    nap 0.1
  done
  if [ "$now" = "$before" ]; then pass; else
    fail "$1: the machine changed"
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$now") | head -30 | sed 's/^/  # /'
  fi
}
# killed HOW: brimlet in the pane ends by kill -9 ("kill") or by its terminal going ("hangup").
killed() {
  local shell pid deadline=$((SECONDS + 10))
  shell=$(tm display-message -p -t b '#{pane_pid}')
  pid=$(pgrep -P "$shell" -x brimlet | head -1)
  if [ -z "$pid" ]; then fail "no brimlet in the pane"; return; fi
  if [ "$1" = kill ]; then kill -9 "$pid"; else tm kill-session -t b; fi
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do nap 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "brimlet $pid did not end" || pass
  end_session
}
to_hot_fix_type() {
  step "array drives" "RAID5 +ready" a
  step "array menu" " Array Drive " Enter
  shown "the array list behind the menu" " Select Array Drive "
  step "add hot fix drive" "Disk +SCSI-B 5 " d
  step "the free disk" "Do you want to add the drive to the array" Enter
  step "yes" "Choose Type" y
}

# ---- A hot fix the controller refuses: the drive made of the free disk goes again ----
machine default
"$ctrlsim" fault firmware-status 0x10000015 0x0006 --count 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
to_hot_fix_type
step "private: refused" "0x0006 \\(REASSIGN FAILURE\\)" r
step "the refusal read" " Array Drive " Enter
unchanged "the refused hot fix"
step "the disk offered again" "Disk +SCSI-B 5 " d
end_session

# ---- A RAID-1 component the controller refuses: the drive made of the free disk goes again ----
machine default
"$ctrlsim" fault firmware-status 0x10 0x0006 --count 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
step "logical drives" " Select Logical Drive " l
step "drive 7" " Log. Drive " End Up Up Enter
step "add RAID 1 component" "Disk +SCSI-B 5 " a
step "the free disk" "\\(Y/N\\)" Enter
step "yes: refused" "0x0006 \\(REASSIGN FAILURE\\)" y
step "the refusal read" " Select Logical Drive " Enter
unchanged "the refused RAID-1 component"
end_session

# ---- Killed or hung up at "Choose Type": nothing was made yet ----
for how in kill hangup; do
  machine default
  start
  to_hot_fix_type
  killed "$how"
  unchanged "the hot fix console ended by $how at Choose Type"
done

# ---- A RAID-0 to RAID-5 change the controller refuses: its new component goes again ----
machine default
sed -i -e 's/^level = 5$/level = 0/' -e 's/^name = "RAID5"$/name = "RAID0"/' "$RAIDSUITE_ROOT/controllers.txt"
sed -i '/^serial = "RS40005"$/{n;s/^capacity = .*/capacity = 35566480/}' "$RAIDSUITE_ROOT/controllers.txt"
before=$(config)
"$ctrlsim" fault firmware-status 0x1000002E 0xFFFE >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
step "array drives" "RAID0 +ready" a
step "array menu" " Array Drive " Enter
step "expand menu" " Expand " x
step "change RAID type" "Choose Type" c
step "RAID 5" "Disk +SCSI-B 5 " 5
step "the free disk" "not redundant during the Online Expansion" Enter
step "yes: refused" "Controller returned error code" y
step "the refusal read" " Expand " Enter
unchanged "the refused level change"
end_session

# ---- A RAID-5 host drive of free disks, killed at "Strip. Size" ----
machine empty
start
step "host drives" " Select Host Drive " h
step "create line" " Select Physical Drive " End Enter
step "first disk" "\\* SCSI-" Space
step "second disk" "\\* SCSI-B 1 " Down Space
step "third disk" "\\* SCSI-B 2 " Down Space
step "the type" "Create a Host Drive from the selected disks" Enter Enter
step "yes" "Strip. Size" y
killed kill
unchanged "the host drive console killed at Strip. Size"

# ---- A RAID-1 host drive killed at its capacity question: the next one frees the disk ----
# The smallest disk's drive is made to read its capacity before the question is asked.
machine empty
start
step "host drives" " Select Host Drive " h
step "create line" " Select Physical Drive " End Enter
step "first disk" "\\* SCSI-B 0 " Space
step "second disk" "\\* SCSI-B 1 " Down Space
step "RAID 1" "Create a Host Drive from the selected disks" Enter Enter
step "yes" "Used Capacity per Drive" y
killed kill
"$ctrlsim" advance 3600 >/dev/null || fail "ctrlsim advance"
"$ctrlsim" show | grep -qE '^ +logical [0-9]+ +disk +disks 0:0 ' && pass || fail "no drive left on disk 0:0"
start
step "host drives" " Select Host Drive " h
step "create line: the drive named" "Logical Drive 0 \\(channel SCSI-B, ID 0, 8683 MB\\)" End Enter
shown "what it is" "is a single disk that belongs to no Array Drive or RAID 1"
shown "what freeing it does" "Without Logical Drive 0 its disk is free again"
step "remove it: the disk offered" "  SCSI-B 0 " y
unchanged "the drive left at the capacity question, removed"
end_session

# ---- A RAID-5 host drive of free disks whose array build the controller refuses ----
machine empty
"$ctrlsim" fault firmware-status 0x10000010 0x0006 --count 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
step "host drives" " Select Host Drive " h
step "create line" " Select Physical Drive " End Enter
step "first disk" "\\* SCSI-B 0 " Space
step "second disk" "\\* SCSI-B 1 " Down Space
step "third disk" "\\* SCSI-B 2 " Down Space
step "the type" "Create a Host Drive from the selected disks" Enter Enter
step "yes" "Strip. Size" y
step "stripe size: refused" "0x0006 \\(REASSIGN FAILURE\\)" Enter
step "the refusal read: the disks again" " Select Physical Drive " Enter
unchanged "the refused host drive build"
end_session

# ---- An array build the controller refuses: the host drives taken off come back ----
# Drive 7 (host drive 2) the master, the RAID-1 drive 5 (host drive 1) beside it: a RAID-0
# holds no RAID-1 drive, and the controller says so only once both host drives are gone.
machine default
# The sample leaves the sizes of host drives 1 and 2 to their drives (0); the lists the
# controller answers, and so the ones written back, name them. Its "partition" line only seeds sector 0 when the
# machine is set up: a host drive made again has none, and its partition table, data on the
# drive, is looked for through brimlet below.
sed -i '/^\[host 0 [12]\]$/,/^$/s/^size = 0$/size = 17783240/' "$RAIDSUITE_ROOT/controllers.txt"
config() { machine_config | grep -v '^partition'; }
before=$(config)
start
step "array drives" " Select Array Drive " a
step "create line" " Select Drives " End Enter
step "drive 7 first: its partitions" "Do you want to select it" Down Space
step "drive 7 the master" "M +7 " y
step "the RAID-1 drive: its partitions" "Do you want to select it" Up Space
step "the RAID-1 drive" "\\* +5 " y
step "level menu" "Choose Type" Enter
step "RAID 0" "Strip. Size" 0
step "stripe size" "Do you want to create the Array Drive" Enter
step "yes: refused" "Controller returned error code" y
step "the refusal read" "Host Drive\\(s\\) 1, 2 are back as they were" Enter
shown "what was not done" "The Array Drive was not built"
step "the word read" " Select Array Drive " Enter
unchanged "the refused array build"
step "create line again" " Select Drives " End Enter
step "the RAID-1 drive keeps its partitions" "The drive has partitions" Space
end_session

# ---- An array build killed at "Drive Size": the next array list names the array ----
# killed_at_drive_size: a RAID-0 of drive 7 and logical drive 9 (on the free disk) built,
# the console killed at the capacity question that follows the build.
killed_at_drive_size() {
  "$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
  "$ctrlsim" dump | awk '/^\[array 0 1\]$/{print "[logical 0 9]\nkind = disk\ndisks = 0:4\nname = \"LD_009\"\nformat_reserve = yes\n"} 1' \
    > "$work/drive9.txt" && "$ctrlsim" load "$work/drive9.txt" >/dev/null || { echo "FAIL: ctrlsim load"; exit 1; }
  "$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
  start
  step "array drives" " Select Array Drive " a
  step "create line" " Select Drives " End Enter
  step "drive 7: its partitions" "Do you want to select it" Down Space
  step "drive 7 the master" "M +7 " y
  step "drive 9" "\\* +9 " Down Space
  step "level menu" "Choose Type" Enter
  step "RAID 0" "Strip. Size" 0
  step "stripe size" "Do you want to create the Array Drive" Enter
  step "yes: built" "Drive Size \\(" y
  killed kill
  # The maintenance hold of the killed console lapses before the next one starts.
  "$ctrlsim" advance 3600 >/dev/null || fail "ctrlsim advance"
}
hostless() { "$ctrlsim" show | grep -E '^ +array 7 +RAID-0 +components 7 9 '; }
killed_at_drive_size
[ -n "$(hostless)" ] && pass || fail "no array built: $("$ctrlsim" show | grep -E '^ +array ')"
start
step "array drives: the array named" "Array Drive 7 \\(RAID0, RAID-0\\) carries no Host Drive" a
shown "how it came" "that was stopped before it ended may have left it"
step "create its host drive" " Select Array Drive " y
deadline=$((SECONDS + 10))
until "$ctrlsim" show | grep -qE '^ +host [0-9]+ +on drive 7 ' || ((SECONDS >= deadline)); do nap 0.1; done
"$ctrlsim" show | grep -qE '^ +host [0-9]+ +on drive 7 ' && pass || fail "no host drive on array 7"
shown "the array's host drive in the list" "RAID0 +.*RAID-0 +Host "
end_session
killed_at_drive_size
start
step "array drives: the array named" "carries no Host Drive" a
step "not its host drive" "Without Array Drive 7 its drives are free again" n
step "remove it" " Select Array Drive " y
deadline=$((SECONDS + 10))
until [ -z "$(hostless)" ] || ((SECONDS >= deadline)); do nap 0.1; done
[ -z "$(hostless)" ] && pass || fail "array 7 stays: $(hostless)"
step "leave the list" "Configure Physical Devices" Escape
end_session

# ---- The repair list: a RAID-1 drive with a failed member is failed ----
machine default
"$ctrlsim" fault disk 0 1 2 >/dev/null || { echo "FAIL: ctrlsim fault disk"; exit 1; }
start
step "repair" "1 Array Drives in FAIL state" r
step "the list" " Select Drive to repair " Enter
shown "the RAID-1 drive failed" "5 +LD_005 +RAID-1 +fail "
end_session

# ---- The logical drive list names the pool hot fix drive in full ----
machine default
start
step "logical drives" " Select Logical Drive " l
shown "the pool hot fix drive" "8 +LD_008 .* Pool Hot Fix Drive"
end_session

echo "$passes checks passed, $failures failed"
((failures == 0))
