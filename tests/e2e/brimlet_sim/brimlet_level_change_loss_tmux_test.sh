#!/usr/bin/env bash
# A RAID-5 to RAID-0 level change runs in two passes. The controller leaves its port during
# the first: once it is back, brimlet opens access anew by itself, follows the first pass to
# its end and runs the second, so the array reaches the level asked for. When the controller
# stays away, brimlet says that the second pass was not started and that the change is to be
# chosen again. The virtual clock drives the passes; every wait has a deadline.
set -u
prog=${1:?usage: brimlet_level_change_loss_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_level_change_loss_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-level-loss-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

lost_text="Error: The controller does not answer !"
# first_pass: from the Advanced Setup menu, array 1 from RAID-5 to RAID-0 until pass 1 runs.
first_pass() {
  step "array drives" " Select Array Drive " a
  step "the array's menu" "Expand Array Drive" Enter
  step "Expand" "Change RAID type" x
  step "Change RAID type" "Choose Type" c
  step "RAID 0" "\(Y/N\)" 0
  step "the first pass" "Pass 1/2" y
}
level_of_array_1() { "$ctrlsim" show 2>/dev/null | grep -E "^ *array 1 " | head -1; }

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual >/dev/null || fail "ctrlsim clock virtual"
start
first_pass
remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove"
shown "the pass finds the loss" "$lost_text"
"$ctrlsim" advance 400 >/dev/null || fail "ctrlsim advance"
"$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"
tm send-keys -t b Enter
# The second pass runs on the clock: advanced until the array list shows the level reached.
reached=0
for ((i = 0; i < 40; i++)); do
  if wait_for "RAID0 .*RAID-0" 1; then reached=1; break; fi
  "$ctrlsim" advance 100 >/dev/null || fail "ctrlsim advance"
done
((reached)) && pass || fail "the second pass did not bring the array to RAID-0"
level_of_array_1 | grep -q "RAID-0" && pass || fail "the machine's array 1 is not RAID-0: $(level_of_array_1)"
if tm capture-pane -p -t b | grep -qE "Error:|Return code"; then fail "an error after the controller came back"; else pass; fi
end_session

# Again on a fresh machine, the controller staying away.
"$ctrlsim" init --sample default --force >/dev/null || fail "ctrlsim init again"
"$ctrlsim" clock virtual >/dev/null || fail "ctrlsim clock virtual again"
start
first_pass
remove_controller "$ctrlsim" 0 || fail "ctrlsim controller remove again"
shown "the pass finds the loss again" "$lost_text"
step "opening it again fails" "Error: The controller could not be opened again !" Enter
step "the second pass not started" "Pass 2 of 2 of the level change of Array Drive 1 was not started." Enter
shown "the change to be chosen again" "Choose the change again once the controller can be reached."
end_session

echo "$passes passed, $failures failed"
((failures == 0))
