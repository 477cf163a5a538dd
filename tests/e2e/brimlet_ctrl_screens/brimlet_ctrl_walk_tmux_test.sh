#!/usr/bin/env bash
# Walks every item of brimlet's Configure Controller menu and the main menu items Save
# Information, View Events and View Hard Disk Info once on the simulated machines `default`,
# `faultbus`, `enclosures` and `cluster` (with -ULOADMIN, so that Clear Log Buffer is
# enabled): each opens its screen (or its notice; an item the machine disables opens
# nothing), and Esc brings the main menu back. Every wait has a deadline; the tmux server is
# killed on every exit.
set -u
prog=${1:?usage: brimlet_ctrl_walk_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_ctrl_walk_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-walk-$$-$RANDOM"
work=$(mktemp -d)
export RAIDSUITE_ROOT="$work/machine"
mkdir -p "$RAIDSUITE_ROOT"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"
cd "$work" || exit 1

# The main menu alone: the screen as it was before the first item opened.
main_menu=""
main_menu_alone() { [ "${1-$(tm capture-pane -p -t b)}" = "$main_menu" ]; }
# Back to the main menu from wherever an item left the screen: Esc (No to questions,
# any key for notices) until the main menu stands alone. Each key waits for the screen it
# draws to settle before the next is sent, so that none overshoots the main menu.
back_to_main() {
  local tries
  wait_settled
  for tries in 1 2 3 4 5 6 7 8; do
    main_menu_alone "$pane_now" && return 0
    if grep -q "Do you really want to quit" <<<"$pane_now"; then send_settled n; else send_settled Escape; fi
  done
  main_menu_alone
}
# Opens an item with `keys` and checks what shows: `pattern` (nothing for an item the
# machine disables or has nothing for: then the Configure Controller menu the first key
# opens), then goes back to the main menu.
open_item() {
  local name=$1 pattern=$2
  shift 2
  if [ -z "$pattern" ]; then
    send_settled "$@" && pass || fail "$name: the screen did not change"
  elif tm send-keys -t b "$@" && wait_for "$pattern" 10; then pass; else fail "$name: no '$pattern'"; fi
  back_to_main && pass || fail "$name: main menu not reached again"
}

# walk SAMPLE ENCLOSURES ADVANCED CLUSTER: what the enclosure list, Advanced Settings and
# Cluster Settings show on that machine (empty: nothing, the item is disabled or the
# controller has no enclosure without processor).
walk() {
  local sample=$1 enclosures=$2 advanced=$3 cluster=$4
  "$ctrlsim" init --force --sample "$sample" >/dev/null || { fail "ctrlsim init $sample"; return; }
  tm new-session -d -s b -x 80 -y 25 -c "$work" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog -ULOADMIN; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
  wait_for " Select interface " 15 && pass || fail "$sample: no interface menu"
  step "$sample: local interface" " Select Controller " Enter
  step "$sample: controller" "Express Setup" Enter
  step "$sample: Advanced Setup" "Configure Physical Devices" F4
  wait_settled || fail "$sample: the main menu did not settle"
  main_menu=$(tm capture-pane -p -t b)
  # Configure Controller and each of its items (the disabled ones stay on the menu).
  open_item "$sample: Configure Controller" "Remove Enclosure Config\." c
  open_item "$sample: Controller Settings" "Cache \.+ \(" c c
  open_item "$sample: Firmware Update" "Path: " c f
  open_item "$sample: Intelligent Fault Bus" "Controller does not support|Fault Bus compatible disk system" c i
  open_item "$sample: Non-Intelligent Enclosures" "$enclosures" c n
  open_item "$sample: Advanced Settings" "$advanced" c a
  open_item "$sample: Cluster Settings" "$cluster" c l
  open_item "$sample: Periodic Parity Verify" "Start Parity Verify:" c p
  open_item "$sample: Clear Log Buffer" "Do you really want to clear the log buffer" c e
  open_item "$sample: Remove Enclosure Config." "SAF-TE Configuration" c r
  # Main menu items 5, 8 and 9.
  open_item "$sample: Save Information" " View Information " s
  open_item "$sample: View Events" " Controller Events " e
  open_item "$sample: View Hard Disk Info" " Hard Disk Information " d
  step "$sample: leave the menu" " Select Controller " Escape
  step "$sample: quit question" "Do you really want to quit" Escape
  step "$sample: quit" "EXIT=0" y
  end_session
}

walk default "" "" ""
walk faultbus "" "" ""
walk enclosures " Select Enclosure " "" ""
walk cluster "" "boot behaviour of the controller" " Cluster Channels "

echo "passed: $passes, failed: $failures"
((failures == 0))
