#!/usr/bin/env bash
# Drives brimlet on the object library and the simulated `default` machine in tmux: the
# banner and the controller list with the controller's feature letters, Enter for the Express
# Setup menu, F4 for the Advanced one, Esc and Esc for the quit question, 'n' back to the
# list, F10 for the other colours, a resized window picked up by F9, and Esc then 'y' ending
# with exit code 0. Every wait has a deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_sim_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_sim_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-sim-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
open_brimlet
wait_for "Version 2.09 - Mar 20 2002" 2 && pass || fail "no banner"
wait_for " 0   RS6120 +\[PCI 2/4\] +C 0 1 4 5 10 +2.33.05-R01A" 2 && pass || fail "no controller row with its feature letters"
drive_controller_list_and_menus

echo "$passes passed, $failures failed"
((failures == 0))
