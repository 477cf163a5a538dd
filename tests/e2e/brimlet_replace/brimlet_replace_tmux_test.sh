#!/usr/bin/env bash
# brimlet's repair of a failed disk of the default machine's RAID-5 array by hot plug: the
# question names the disk just plugged in, not the pulled one; and when the pool hot fix
# drive (or another program) takes the failed component's place while the repair list or a
# question is open, the user reads that, is not asked to pull a disk that is no longer failed,
# and nothing changes.
# Every wait has a deadline; the tmux server is killed on every exit.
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
holds "the array is not in rebuild" machine_shows "array 1 .*rebuild"
quit_while_rebuilding

# ---- The hot fix drive takes over while the repair waits for the user ----
taken="The failed Drive was already replaced by a Hot Fix Drive"
changed="the Drive is no longer its failed component"
# overtaken WHEN: the pool hot fix drive takes over (10 s of machine time) while the repair
# list, the replace question or the plug instruction is open, or another program replaces the
# failed component while the question is open; the user reads what happened,
# at the latest after answering the plug question, and the array and the disks stay as the
# firmware left them.
overtaken() {
  local when=$1 before after drives
  "$ctrlsim" init --force --sample default >/dev/null || { fail "ctrlsim init"; return; }
  "$ctrlsim" clock virtual >/dev/null || { fail "ctrlsim clock"; return; }
  "$ctrlsim" fault disk 0 0 1 >/dev/null || { fail "ctrlsim fault"; return; }
  start
  if [ "$when" != plug ]; then
    step "$when: repair" "Summary" r
    step "$when: repair list" " Select Drive to repair " Enter
  fi
  case $when in
    list)
      "$ctrlsim" advance 10 >/dev/null || fail "ctrlsim advance"
      before=$(array_section)
      step "$when: the row" "$taken" Enter ;;
    question)
      step "$when: its disk" "ID 1 of Logical Drive" Enter
      "$ctrlsim" advance 10 >/dev/null || fail "ctrlsim advance"
      before=$(array_section)
      step "$when: yes" "$taken" y ;;
    another)
      # Another program puts drive 7 (its host drive gone) in the failed component's place.
      step "$when: its disk" "ID 1 of Logical Drive" Enter
      "$ctrlsim" dump | awk '/^\[/{skip=0} /^\[host 0 2\]$/{skip=1} !skip' |
        sed '/^\[array 0 1\]$/,/^$/{s/^state = 6$/state = 8/;s/^components = 1 2 3 4$/components = 1 2 7 4/}' \
        > "$work/replaced.txt" && "$ctrlsim" load "$work/replaced.txt" >/dev/null || fail "ctrlsim load"
      before=$(array_section)
      step "$when: yes" "$changed" y ;;
    plug)
      repair_until_plugged "$ctrlsim" advance 10
      before=$(array_section)
      step "$when: the new disk" "Do you want to replace the failed drive with this disk" Space
      step "$when: yes" "$taken" y ;;
  esac
  holds "$when: the array is not in rebuild" machine_shows "array 1 .*rebuild"
  tm capture-pane -p -t b | grep -q "Remove the failed disk" && fail "$when: asked to pull the disk" || pass
  # Nothing is left to repair: the repair ends once the words are read.
  step "$when: the box closes" "Configure Physical Devices" Space
  wait_gone " Select Drive to repair " 5 && pass || fail "$when: the repair list still shows the failed array"
  after=$(array_section)
  [ -n "$before" ] && [ "$before" = "$after" ] && pass || fail "$when: the array changed: '$before' -> '$after'"
  drives=$("$ctrlsim" show | grep -cE '^ +logical [0-9]+ ')
  [ "$drives" = 8 ] && pass || fail "$when: the new disk became a drive: $drives logical drives"
  quit_while_rebuilding
}
for when in list question plug another; do overtaken "$when"; done

echo "$passes checks passed, $failures failed"
((failures == 0))
