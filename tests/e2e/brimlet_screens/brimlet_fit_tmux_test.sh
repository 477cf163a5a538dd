#!/usr/bin/env bash
# brimlet's screens as a user sees them in terminals of several sizes, in tmux on the default
# simulated machine: the free-disk list of "Create new Host Drive" with the "Drive" caption
# beside the type menu; a disk hot plugged from the physical devices named as new drives are;
# the small-terminal notice whole and the same at 40, 60 and 79 columns; the Save Information
# view with its right corner on the screen at 80, 100 and 132 columns. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_fit_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_fit_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-fit-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"
export LC_ALL=C.UTF-8  # ${#text} counts the frame characters as one each

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
notice="Make the terminal at least 80 x 25."

# open_at WIDTH HEIGHT: brimlet in a new session of that size, on to the Advanced Setup menu.
open_at() {
  end_session
  tm new-session -d -s b -x "$1" -y "$2" -c "$work" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
  wait_for " Select interface " 15 && pass || fail "$1 x $2: no interface menu"
  step "$1 x $2: the local interface" " Select Controller " Enter
  step "$1 x $2: controller" "Express Setup" Enter
  step "$1 x $2: Advanced Setup" "Configure Physical Devices" F4
}
# row N: the text of pane row N (1-based), trailing blanks cut.
row() { tm capture-pane -p -t b | sed -n "${1}p" | sed 's/ *$//'; }

open_at 80 25

# The free-disk list: its whole header while the type menu stands beside it.
step "host drives" " Select Host Drive " h
step "create line" " Choose Type " End Enter
wait_for "  Chn    ID LUN  Vendor  Product          Attr Cap\(MB\) Drive" 2 && pass ||
  fail "the free-disk list lost its \"Drive\" caption"
wait_for "Single Disk" 2 && pass || fail "no type menu beside the list"
step "leave the list" " Select Host Drive " Escape
step "leave the host drives" "Configure Physical Devices" Escape

# A disk hot plugged from the physical devices: the free disk at id 5 of the first channel
# (drive names letter the channels from A), taken as the new disk; the logical drive list
# names its drive by its place.
step "physical devices" "Plug in new disk \(Hot Plug\)" p
step "hot plug line" " Select Target ID " End Enter
step "the first channel, id 5" "Plug in the new disk at channel SCSI-., ID 5" Enter
step "a key" "Do you want to use this disk\? \(Y/N\)" a
step "use it" "Rescan for new device" y
step "leave the devices" "Configure Physical Devices" Escape
step "logical drives" " Select Logical Drive " l
wait_for "PD_A005" 5 && pass || fail "the hot plugged disk's drive has no name in the logical drive list"
step "leave the logical drives" "Configure Physical Devices" Escape

# The notice of a terminal too small, whole and the same at every width down to 40.
for size in 40x20 60x24 79x30; do
  tm resize-window -t b -x "${size%x*}" -y "${size#*x}" || fail "resize-window $size"
  deadline=$((SECONDS + 10))
  until [ "$(row 1)" = "$notice" ]; do
    ((SECONDS < deadline)) || { fail "$size: the notice reads '$(row 1)'"; break; }
    sleep 0.05
  done
  [ "$(row 1)" = "$notice" ] && pass
done
tm resize-window -t b -x 80 -y 25 || fail "resize-window 80x25"
wait_for "Configure Physical Devices" 10 && pass || fail "the menu did not come back at 80 x 25"
quit

# The Save Information view: its top right corner (row 9) on the screen, with room for the
# shadow, at each width.
for width in 80 100 132; do
  open_at "$width" 30
  step "$width: save information" " View Information " s
  top=$(row 9)
  if [[ $top == *"┐"* ]]; then
    left=${top%%┐*}
    ((${#left} <= width - 2)) && pass || fail "$width: the right corner stands at column ${#left}"
  else
    fail "$width columns: the view's right corner is off the screen"
  fi
  step "$width: leave the view" "Do you want to save the information file" Escape
  step "$width: no file" "Configure Physical Devices" n
  quit
done

echo "$passes passed, $failures failed"
((failures == 0))
