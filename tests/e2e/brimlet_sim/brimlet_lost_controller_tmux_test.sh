#!/usr/bin/env bash
# brimlet with its main menu open while the controller leaves its port and comes back: the
# next command says once, in words, that the controller does not answer, opens it again by
# itself and runs the screen on what it reads then (no driver return code, no menu that
# could not be built). A controller that stays away is said so, and brimlet goes on to the
# question before leaving; once it is back it is reached again. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_lost_controller_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_lost_controller_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-lost-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

lost_text="Error: The controller does not answer !"
no_noise() {  # no_noise NAME: the pane shows none of the texts the loss used to bring
  if tm capture-pane -p -t b | grep -qE "Return code = 0x|Unable to create menu"; then
    fail "$1: a return code or a menu that was not built"
  else pass; fi
}

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
start

# Per screen of the menu: its key, the title and a row it shows of the controller as read.
cases=(
  "h| Select Host Drive |HD0 .*RAID-5"
  "a| Select Array Drive |RAID5 .*RAID-5"
  "l| Select Logical Drive |"
  "p|Select Physical Drive|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r key title row <<<"$c"
  at_key_wait "$key: the menu before the loss" Down Up
  remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove"
  "$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"
  step "$key after the controller came back" "$lost_text" "$key"
  no_noise "$key: the loss"
  step "$key: opened again by itself" "$title" Enter
  [ -z "$row" ] || { wait_for "$row" 2 && pass || fail "$key: the screen shows not what the controller holds"; }
  if tm capture-pane -p -t b | grep -q "Error:"; then fail "$key: an error after the controller was opened again"; else pass; fi
  step "$key: leave the screen" "Configure Physical Devices" Escape
  wait_gone "$title" 2 && pass || fail "$key: the screen stayed"
done

# The controller stays away: said so; no controller is left to list, so the question before
# leaving follows.
remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove"
step "host drives with the controller away" "$lost_text" h
step "opening it again fails" "Error: The controller could not be opened again !" Enter
if tm capture-pane -p -t b | grep -q "Back to the controller list"; then fail "a list promised that has no row"; else pass; fi
step "the quit question" "Do you really want to quit" Enter
# Back in its port: chosen again from the start, it is reached.
"$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"
step "no to the question" "Select Controller|Select interface" n
local_interface_if_asked
step "the controller again" "Express Setup" Enter
step "host drives again" " Select Host Drive " h
wait_for "HD0 .*RAID-5" 2 && pass || fail "the host drives are not shown after the controller came back"
no_noise "after it came back"
step "leave the host drives" "Configure Host Drives" Escape
step "leave the menu" " Select Controller " Escape
step "quit question" "Do you really want to quit" Escape
step "quit" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
