#!/usr/bin/env bash
# brimlet with a screen below the controller menu open while the controller leaves its port
# and comes back: the screen's next request opens access anew by itself and does what was
# chosen (the progress window shows again, a new name is set, F10 lists the drives again),
# the loss said once in words. A controller still away is said so in words; back at the
# controller list, Enter on its row reaches it once it is back. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_screen_reopen_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_screen_reopen_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-screen-reopen-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

lost_text="Error: The controller does not answer !"
not_again_text="Error: The controller could not be opened again !"
away() { remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove"; }
back() { "$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"; }
no_noise() {  # no_noise NAME: none of the texts a dead handle used to bring
  if tm capture-pane -p -t b | grep -qE "Return code = 0x|Unable to create menu"; then
    fail "$1: a return code or a menu that was not built"
  else pass; fi
}
# named NAME TEXT: the machine holds a drive named TEXT within 10 s.
named() {
  local deadline=$((SECONDS + 10)) polls=0
  while :; do
    if "$ctrlsim" show 2>/dev/null | grep -q "\"$2\""; then pass; return; fi
    ((SECONDS < deadline)) || { fail "$1: no drive named $2"; return; }
    poll_nap
  done
}
# rename NAME TEXT: at the name prompt, the old name erased and TEXT given.
rename() {
  step "$1: the name prompt" "Name:" c
  tm send-keys -t b BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  tm send-keys -t b -l "$2"
  tm send-keys -t b Enter
}

# A rebuild that waits for the clock: the progress window stays up.
"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || fail "ctrlsim clock virtual"
"$ctrlsim" fault disk 0 0 0 >/dev/null || fail "ctrlsim fault disk"
"$ctrlsim" advance 10 >/dev/null || fail "ctrlsim advance"
start
step "array drives" " Select Array Drive " a
step "the array's menu" "Build/Rebuild Progress" Enter

# The progress window finds the loss; once the controller is back the same item shows the
# rebuild again through access opened anew.
step "the rebuild window" "Progress Information: Array Rebuild" b
away
shown "the rebuild window finds the loss" "$lost_text"
back
step "the loss read" "Build/Rebuild Progress" Enter
wait_gone "$lost_text" 3 && pass || fail "the loss box stayed"
step "the progress item again" "Progress Information: Array Rebuild" b
no_noise "the progress item again"
step "leave the window" "Build/Rebuild Progress" Escape

# The same loss, then a new name for the array: it is set.
step "the rebuild window once more" "Progress Information: Array Rebuild" b
away
shown "the loss again" "$lost_text"
back
step "the loss read again" "Build/Rebuild Progress" Enter
rename "array" "NEWARR"
named "the array's new name" "NEWARR"
no_noise "the array's new name"

# No request since the controller came back: the rename itself finds the loss, says it and
# sets the name through access opened anew.
shown "back at the array list" " Select Array Drive "
step "back to the menu" "Configure Physical Devices" Escape
step "host drives" " Select Host Drive " h
step "the host drive's menu" "Change Drive Name" Enter
at_key_wait "the host drive's menu" Down Up
away
back
rename "host drive" "NEWHD"
shown "the rename finds the loss" "$lost_text"
tm send-keys -t b Enter
wait_gone "$lost_text" 3 && pass || fail "the loss box stayed after the rename"
named "the host drive's new name" "NEWHD"
shown "the list shows the new name" "NEWHD "
no_noise "the host drive's new name"

# F10 as the first request after the loss: said, and the list read again.
at_key_wait "the list after the rename" Down Up
away
back
step "F10 finds the loss" "$lost_text" F10
no_noise "F10 after the loss"
tm send-keys -t b Enter
wait_gone "$lost_text" 3 && pass || fail "the loss box stayed after F10"
shown "the list read again" "Create new Host Drive"
shown "the list read again shows the drives" "NEWHD .*RAID-5"

# F10 with the controller still away: said in words, and the list keeps what it showed.
at_key_wait "the list read again" Down Up
away
step "F10 with the controller away" "$lost_text" F10
step "opening it again fails" "$not_again_text" Enter
tm send-keys -t b Enter
wait_gone "$not_again_text" 3 && pass || fail "the box stayed after F10 with the controller away"
shown "the list keeps its rows" "NEWHD .*RAID-5"
no_noise "F10 with the controller away"

# Out to the controller list while the controller is away: Enter says so in words; once it
# is back, Enter reaches it.
step "leave the host drives" "Configure Physical Devices" Escape
step "leave the menu" " Select Controller " Escape
step "Enter with the controller away" "$not_again_text" Enter
no_noise "Enter with the controller away"
step "the list again" " Select Controller " Enter
wait_gone "$not_again_text" 3 && pass || fail "the box stayed"
back
step "Enter once it is back" "Express Setup|Advanced Setup" Enter
no_noise "the controller reached again"
step "host drives once it is back" "NEWHD .*RAID-5" h
step "leave the host drives again" "Configure Host Drives" Escape
step "leave the menu again" " Select Controller " Escape
# The leaving checks follow the rebuild, which waits for the clock.
step "the leaving checks" "Progress Information: Array Rebuild" Escape
step "the rebuild left" "not redundant yet" Escape
step "quit question" "Do you really want to quit" Enter
step "quit" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
