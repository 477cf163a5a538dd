#!/usr/bin/env bash
# brimlet's repair of a failed disk of the default machine's RAID-5 array by hot plug: the
# question names the disk just plugged in, not the pulled one; and when the pool hot fix
# drive takes the failed component's place while the questions are open, the replace is
# refused with the library's text and nothing changes. Every wait has a deadline; the tmux
# server is killed on every exit.
set -u
prog=${1:?usage: brimlet_replace_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_replace_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-replace-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# Leaving with an array in rebuild: its progress window and the warning come first.
quit_while_rebuilding() {
  step "leave the menu" " Select Controller " Escape
  step "leaving checks" " Progress Information: Array Rebuild " Escape
  step "Esc" "At least one array is not redundant yet" Escape
  step "quit question" "Do you really want to quit" Enter
  step "quit" "EXIT=0" y
  end_session
}

array_section() { "$ctrlsim" dump | sed -n '/^\[array 0 1\]$/,/^$/p'; }

# repair_until_plugged: from the Advanced Setup menu through the repair of the failed disk
# 0 0 1 to the replacement instruction, the old disk pulled and NEWVEND NEWDISK plugged.
repair_until_plugged() {
  step "repair" "Summary" r
  step "repair list" " Select Drive to repair " Enter
  step "its disk" "ID 1 of Logical Drive" Enter
  step "replace it" "Remove the failed disk" y
  "$@"
  "$ctrlsim" disk pull 0 0 1 >/dev/null || fail "ctrlsim disk pull"
  "$ctrlsim" disk plug 0 0 1 --capacity 20971520 --vendor NEWVEND --product NEWDISK >/dev/null ||
    fail "ctrlsim disk plug"
}

# ---- The question names the disk plugged in ----
"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
"$ctrlsim" fault disk 0 0 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
repair_until_plugged true
step "the new disk" "Do you want to replace the failed drive with this disk" Space
wait_for "You plugged in the disk NEWVEND NEWDISK" 3 && pass || fail "the question does not name the new disk"
tm capture-pane -p -t b | grep -q "RS-9G2" && fail "the question names the pulled disk" || pass
step "yes" "Configure Physical Devices" y
"$ctrlsim" show | grep -qE "array 1 .*rebuild" && pass || fail "the array is not in rebuild"
quit_while_rebuilding

# ---- The hot fix drive takes over while the questions are open ----
"$ctrlsim" init --force --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || { echo "FAIL: ctrlsim clock"; exit 1; }
"$ctrlsim" fault disk 0 0 1 >/dev/null || { echo "FAIL: ctrlsim fault"; exit 1; }
start
repair_until_plugged "$ctrlsim" advance 10
"$ctrlsim" show | grep -qE "array 1 .*rebuild" && pass || fail "the hot fix drive did not take over"
before=$(array_section)
step "the new disk" "Do you want to replace the failed drive with this disk" Space
step "yes: refused" "Error: Invalid parameter" y
step "the box closes" "Configure Physical Devices" Space
after=$(array_section)
[ -n "$before" ] && [ "$before" = "$after" ] && pass || fail "the array changed: '$before' -> '$after'"
drives=$("$ctrlsim" show | grep -cE '^ +logical [0-9]+ ')
[ "$drives" = 8 ] && pass || fail "the new disk became a drive: $drives logical drives"
quit_while_rebuilding

echo "$passes checks passed, $failures failed"
((failures == 0))
