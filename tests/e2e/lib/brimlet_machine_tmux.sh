# Shared by the brimlet terminal tests on a simulated machine: a fresh machine directory in
# a temporary folder (the working folder from here on), the tmux helpers of brimlet_tmux.sh,
# remove_controller of controller_ports.sh, and the way into and out of the Advanced Setup
# menu. The caller sets `sock` and `prog` before sourcing.

work=$(mktemp -d)
export RAIDSUITE_ROOT="$work/machine"
mkdir -p "$RAIDSUITE_ROOT"
. "$(dirname "${BASH_SOURCE[0]}")/brimlet_tmux.sh"
. "$(dirname "${BASH_SOURCE[0]}")/controller_ports.sh"
cd "$work" || exit 1

# open_brimlet [OPTIONS]: brimlet with the options in a new session, on to the controller list.
open_brimlet() {
  tm new-session -d -s b -x 80 -y 25 -c "$work" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog $*; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
  # With the sockets transport beside the local one brimlet asks for the interface first.
  wait_for " Select interface " 15 && pass || fail "no interface menu"
  step "Enter (the local interface)" " Select Controller " Enter
}

# start [OPTIONS]: the same, then on to the Advanced Setup menu.
start() {
  open_brimlet "$@"
  step "controller" "Express Setup" Enter
  step "Advanced Setup" "Configure Physical Devices" F4
}

# From the Advanced Setup menu: back to the controller list, the quit question, exit code 0.
quit() {
  step "leave the menu" " Select Controller " Escape
  step "quit question" "Do you really want to quit" Escape
  step "quit" "EXIT=0" y
  end_session
}

# machine_shows PATTERN: a line of `ctrlsim show` matches (the caller sets `ctrlsim`);
# machine_file_has PATTERN: a line of the machine file does. Both for holds and holds_not.
machine_shows() { "$ctrlsim" show 2>/dev/null | grep -qE -- "$1"; }
machine_file_has() { grep -qE -- "$1" "$RAIDSUITE_ROOT/controllers.txt"; }
# machine_count_is PATTERN COUNT: as many lines of `ctrlsim show` match.
machine_count_is() { [ "$("$ctrlsim" show 2>/dev/null | grep -cE -- "$1")" = "$2" ]; }
