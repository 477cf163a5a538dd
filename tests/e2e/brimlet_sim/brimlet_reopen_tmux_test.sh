#!/usr/bin/env bash
# brimlet finds its way back to a controller that left its port and came back: its old
# device handle stays dead, so choosing the controller again opens access anew instead of
# failing with the driver's return code. Once while at the controller list, once after the
# controller left while its main menu was up. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_reopen_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_reopen_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-reopen-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

away_and_back() {
  remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove"
  "$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"
}

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
open_brimlet

# At the list: the controller goes and comes back, then is chosen.
away_and_back
step "chosen after it came back" "Express Setup" Enter
if tm capture-pane -p -t b | grep -q "Return code = 0x1000FFFF"; then fail "the old handle's failure shown"; else pass; fi

# In its main menu: it goes and comes back; back at the list it is chosen again.
away_and_back
step "back to the list" " Select Controller " Escape
step "chosen again" "Express Setup" Enter
step "a screen that reads the controller" " Select Host Drive " Enter
if tm capture-pane -p -t b | grep -q "Return code = 0x1000FFFF"; then fail "a request failed after the reopen"; else pass; fi
step "leave the list" "Express Setup" Escape
step "leave the menu" " Select Controller " Escape
step "quit question" "Do you really want to quit" Escape
step "quit" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
