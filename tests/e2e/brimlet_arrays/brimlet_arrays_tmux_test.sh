#!/usr/bin/env bash
# Drives brimlet's array screens on the simulated machine in tmux: the repair of a failed
# disk of the default machine's RAID-5 array with a hot plug replacement and the rebuild
# window of the leaving checks; a RAID-5 array made of three new single drives on the
# `empty` sample; a RAID-0 array changed to RAID-5 in two passes, the first followed by the
# build of the new parity; every item of the Array Drive, Expand and repair menus; an array
# held smaller than its components grown over its free room; and the replacement of a
# healthy component while another has failed. Every wait has a deadline;
# the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_arrays_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_arrays_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-arrays-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

machine_has() {  # machine_has NAME PATTERN: the machine file comes to match
  holds "$1: no '$2' in the machine file" machine_file_has "$2"
}
pane() { tm capture-pane -p -t b 2>/dev/null; }
# at_menu [SCREEN]: the Advanced Setup menu stands alone on SCREEN (by default the pane):
# every item row ends at the menu's right border.
at_menu() {
  local screen item
  screen=${1-$(pane)}
  for item in "Configure Controller      " "Configure Physical Devices" "Configure Logical Drives  " \
    "Configure Array Drives    " "Configure Host Drives     " "Repair Array Drives       " \
    "View Statistics           " "View Events               " "View Hard Disk Info       " \
    "Save Information          "; do
    grep -qF "$item│" <<<"$screen" || return 1
  done
}
# Back to the Advanced Setup menu: Esc, or No to a question, until nothing else is open.
# Each key waits for the screen it draws to settle before the next is sent, so that none
# overshoots the menu.
back_to_menu() {
  local i
  wait_settled
  for i in 1 2 3 4 5 6 7 8 9 10; do
    at_menu "$pane_now" && return 0
    if grep -q "(Y/N)" <<<"$pane_now"; then send_settled n; else send_settled Escape; fi
  done
  at_menu
}
# redrawn TIMES: waits (bounded) until the pane has changed TIMES times. A progress window
# draws after each poll of the controller, and reads the keys that came before each poll: the
# second change after a key shows that the key has been read.
redrawn() {
  local left=$1 deadline=$((SECONDS + 10)) now next
  now=$(pane)
  while ((left > 0 && SECONDS < deadline)); do
    nap 0.05
    next=$(pane)
    [ "$next" != "$now" ] && left=$((left - 1))
    now=$next
  done
  ((left == 0))
}

# ---- Repair of the default machine's failed disk ----
"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
"$ctrlsim" fault disk 0 0 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
sed -i '/^\[controller 0\]$/a alarm_state = 1' "$RAIDSUITE_ROOT/controllers.txt"
machine_has "the alarm sounds" "^alarm_state = 1$"
start
step "repair" "Summary" r
shown "installed" " 2 Array Drives installed"
shown "failed" " 1 Array Drives in FAIL state"
step "repair list" " Select Drive to repair " Enter
shown "the failed array" "RAID5 +RAID-5 +fail"
# The alarm sounds over the failed disk (set below); the repair switches it off at its end.
shown "the alarm's hint" " F4: Disable Alarm "
step "its disk" "ID 1 of Logical Drive 3 has" Enter
# Channel 0's label follows its port: the default machine gives it firmware channel 1.
shown "the channel" "channel SCSI-B, ID 1 of Logical Drive 3"
step "replace it" "Remove the failed disk" y
"$ctrlsim" disk pull 0 0 1 >/dev/null || fail "ctrlsim disk pull"
"$ctrlsim" disk plug 0 0 1 --capacity 20971520 >/dev/null || fail "ctrlsim disk plug"
step "the new disk" "Do you want to replace the failed drive with this disk" Space
step "yes" "Configure Physical Devices" y
# The alarm goes off after the replacement, as the repair ends: the machine is polled.
holds "the array is not in rebuild" machine_shows "array 1 .*rebuild"
holds_not "the alarm is on" machine_file_has "alarm_state"
step "leave the menu" " Select Controller " Escape
step "leaving checks" " Progress Information: Array Rebuild " Escape
percent() { tm capture-pane -p -t b | grep -oE '\| +[0-9]+ %' | grep -oE '[0-9]+' | head -1; }
# percent_above N: waits (bounded) until the window shows a percentage above N, kept in `second`.
percent_above() {
  local deadline=$((SECONDS + 15))
  while ((SECONDS < deadline)); do
    second=$(percent)
    [ -n "$second" ] && [ "$second" -gt "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
percent_above -1 && first=$second
"$ctrlsim" advance 30 >/dev/null
second=""
[ -n "${first:-}" ] && percent_above "$first"
if [ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ]; then pass; else fail "percent did not rise ($first, $second)"; fi
step "Esc" "At least one array is not redundant yet" Escape
step "quit question" "Do you really want to quit" Enter
step "quit" "EXIT=0" y
end_session

# ---- A RAID-5 array of three new single drives on the `empty` sample ----
"$ctrlsim" init --force --sample empty >/dev/null || { echo "FAIL: ctrlsim init empty"; exit 1; }
start
step "logical drives" " Select Logical Drive " l
for n in 1 2 3; do
  step "create line $n" " Select Physical Drive " End Enter
  step "mark a disk $n" "\\* SCSI-" Space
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
shown "RAID 5" "RAID 5"
step "RAID 5" "Strip. Size" Enter
step "stripe size" "All data of the selected drives will be destroyed" Enter
step "yes" "Drive Size \\(" y
step "size" " Select Array Drive " Enter
shown "the new array" "RAID5 +build"
step "leave the array drives" "Configure Physical Devices" Escape
step "leave the menu" " Select Controller " Escape
step "the build in the leaving checks" " Progress Information: Non-destructive Array Build " Escape
step "leave the build window" "At least one array is not redundant yet" Escape
step "quit question" "Do you really want to quit" Enter
step "quit" "EXIT=0" y
end_session

# ---- A RAID-0 array named "RAID0" changed to RAID-5 over a large free disk ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
sed -i -e 's/^level = 5$/level = 0/' -e 's/^name = "RAID5"$/name = "RAID0"/' \
  -e '/^serial = "RS40005"$/{n;s/^capacity = .*/capacity = 35566480/}' "$RAIDSUITE_ROOT/controllers.txt"
start
step "array drives" "RAID0 +ready" a
step "array menu" " Array Drive " Enter
step "expand menu" " Expand " x
step "change RAID type" "Choose Type" c
step "RAID 5" " Select Drive to be added " 5
step "the free disk" "not redundant during the Online Expansion" Enter
step "yes" "Progress Information Pass 1/2" y
if tm capture-pane -p -t b | grep -q " Press ESC to quit "; then fail "a hint in the first pass"; else pass; fi
tm send-keys -t b Escape
redrawn 2 || fail "the first pass is not drawn again after Esc"
shown "Esc is not heard in the first pass" "Progress Information Pass 1/2"
# The expansion to RAID-4 ends and the parity of the new drive is built in the same window.
"$ctrlsim" advance 140 >/dev/null
deadline=$((SECONDS + 10))
until "$ctrlsim" show | grep -qE "array 1 .*RAID-4.* build$" || ((SECONDS >= deadline)); do sleep 0.2; done
"$ctrlsim" show | grep -qE "array 1 .*RAID-4.* build$" && pass || fail "no parity build after the expansion"
redrawn 2 || fail "the window is not drawn again over the build"
shown "the build in the first pass" "Progress Information Pass 1/2"
"$ctrlsim" advance 400 >/dev/null
wait_for "Progress Information Pass 2/2" 10 && pass || fail "no second pass"
shown "the hint of the last pass" " Press ESC to quit "
"$ctrlsim" advance 400 >/dev/null
wait_for "RAID5 .*RAID-5" 15 && pass || fail "the array is not a RAID-5 named RAID5"
step "leave the array drives" "Configure Physical Devices" Escape
step "leave the menu" " Select Controller " Escape
tm send-keys -t b Escape
if wait_for " Progress Information: " 3; then
  step "leave the window" "not redundant yet" Escape
  tm send-keys -t b Enter
fi
wait_for "Do you really want to quit" 10 && pass || fail "no quit question"
step "quit" "EXIT=0" y
end_session

# ---- Every item of the Array Drive, Expand and repair menus on the default machine ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
start -RECALCULATE
# wait_until_journal: waits (bounded) until the simulator's journal holds a request.
wait_until_journal() {
  local deadline=$((SECONDS + 5))
  until "$ctrlsim" journal 2>/dev/null | grep -q " call "; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
walk_item() {  # walk_item NAME KEY [PATTERN]: the item's key in the array menu opens PATTERN
  step "array drives ($1)" " Select Array Drive " a
  step "array menu ($1)" " Array Drive " Enter
  if [ -n "${3:-}" ]; then
    keys_then 5 "$3" "$2" && pass || fail "$1: no '$3' after the key"
  else
    # An item that opens nothing asks the controller all the same.
    "$ctrlsim" journal --clear >/dev/null 2>&1
    tm send-keys -t b "$2"
    wait_until_journal && pass || fail "$1: no request to the controller"
  fi
  back_to_menu && pass || fail "$1: not back at the menu"
}
walk_item "Change Drive Name" c "Name: "
walk_item "Expand Array Drive" x " Expand "
walk_item "Add RAID 1 Component" a " Select RAID 1 Master "
walk_item "Replace Array Component" e " Select Drive to be replaced "
walk_item "Remove RAID 1 Component" m "Not enough drives found !"
walk_item "Remove Array Drive" r "Partition table is not empty."  # its host drive holds a partition
walk_item "Add Hot Fix Drive" d " Select Drive to be added "
walk_item "Remove Hot Fix Drive" o " Select Hot Fix Drive to be removed "
walk_item "Hot Fix Pool Access" h "Enabled"
walk_item "Parity Verify" i " Progress Information "
walk_item "Periodic Parity Verify" v "Periodic Parity Verify works on RAID 4 and RAID 5"
walk_item "Parity Recalculate" p "\(Y/N\)"
walk_item "Build/Rebuild Progress" b  # nothing runs: no window
expand_item() {  # expand_item NAME KEY PATTERN: the item's key in the Expand menu opens PATTERN
  step "array drives ($1)" " Select Array Drive " a
  step "array menu ($1)" " Array Drive " Enter
  step "expand menu ($1)" " Expand " x
  keys_then 5 "$3" "$2" && pass || fail "$1: no '$3' after the key"
  back_to_menu && pass || fail "$1: not back at the menu"
}
expand_item "Change RAID type" c "Choose Type"
expand_item "Add hard disk to array" a "SCSI-|No suitable disks found !"
quit

# ---- An array held smaller than its components: Use free Logical Drive space ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
# The array uses 30000000 of the 3 x 17783240 sectors its three data components give.
awk '/^\[/ && held { print "[array_state 0 1]"; print "size_limit = 30000000"; print ""; held = 0 }
     { print } /^\[array 0 1\]$/ { held = 1 }' "$RAIDSUITE_ROOT/controllers.txt" >"$work/held.txt" &&
  mv "$work/held.txt" "$RAIDSUITE_ROOT/controllers.txt"
"$ctrlsim" show | grep -qE "^ +array 1 .* 30000000 sectors +ready" && pass || fail "the array is not held at 30000000 sectors"
hosts_before=$("$ctrlsim" show | grep -cE "^ +host ")
start
step "array drives" "RAID5 +ready" a
step "array menu" " Array Drive " Enter
step "expand menu" "Use free Logical Drive space" x
step "use the free space" "not redundant during the Online Expansion" u
tm send-keys -t b y
deadline=$((SECONDS + 10))
until "$ctrlsim" show | grep -qE "^ +array 1 .* 53349720 sectors" || ((SECONDS >= deadline)); do sleep 0.2; done
"$ctrlsim" show | grep -qE "^ +array 1 .* 53349720 sectors" && pass || fail "the array did not grow to its components' room"
holds "no new host drive for the added room (there were $hosts_before)" machine_count_is "^ +host " $((hosts_before + 1))
"$ctrlsim" show | grep -qE '^ +host 0 .*"HD0"  30000000 sectors' && pass || fail "HD0 changed its size"
wait_gone "not redundant during the Online Expansion" 5 && pass || fail "the question stays"
tm capture-pane -p -t b | grep -qE "rror" && fail "an error after the growth" || pass
back_to_menu && pass || fail "not back at the menu"
# The growth runs on the frozen clock: the leaving checks show it, and Esc there gives no M5022.
step "leave the menu" " Select Controller " Escape
step "the expansion in the leaving checks" " Progress Information: Expansion" Escape
step "leave the window" "Do you really want to quit" Escape
tm capture-pane -p -t b | grep -q "not redundant yet" && fail "M5022 after an expansion" || pass
step "quit" "EXIT=0" y
end_session

# ---- A healthy component chosen while another has failed: M5017, nothing replaced ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
"$ctrlsim" fault disk 0 0 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
before=$("$ctrlsim" show | grep -E "^ +array 1 ")
start
step "array drives" "RAID5 +fail" a
step "array menu" " Array Drive " Enter
step "replace" " Select Drive to be replaced " e
shown "the failed component" "LD_003 +fail"
step "a healthy component" "You must replace the failed Drive first !" Enter
back_to_menu && pass || fail "not back at the menu"
after=$("$ctrlsim" show | grep -E "^ +array 1 ")
[ "$before" = "$after" ] && pass || fail "the array changed: '$before' -> '$after'"
quit

echo "$passes checks passed, $failures failed"
((failures == 0))
