#!/usr/bin/env bash
# Two brimlets on one machine directory: while the first has the name prompt of a host drive
# open, the second removes that host drive. The first's rename, refused by the controller, is
# said in words (the drive is gone, another program removed it) instead of the controller's
# raw code, and its list, read again, no longer shows the drive; the machine is left as the
# second brimlet made it. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_two_consoles_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_two_consoles_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-two-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

# The second brimlet runs in session o, with waits of its own on that pane.
other_wait() {  # other_wait NAME PATTERN KEYS...: sends the keys to o, waits 10 s for the pattern
  local name=$1 pattern=$2 deadline=$((SECONDS + 10)) polls=0
  shift 2
  (($# == 0)) || tm send-keys -t o "$@"
  while :; do
    if tm capture-pane -p -t o 2>/dev/null | grep -qE -- "$pattern"; then pass; return; fi
    ((SECONDS < deadline)) || { fail "other brimlet: $name: no '$pattern'"; return; }
    poll_nap
  done
}
machine() { "$ctrlsim" show | grep -v "^clock "; }

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
open_brimlet
step "the controller" "Express Setup" Enter
step "host drives" " Select Host Drive " h
step "host drive 2" "Change Drive Name" Down Down Enter
step "the name prompt" "Name: HD2" c

# The other brimlet, which may remove a drive with partitions, removes host drive 2.
tm new-session -d -s o -x 80 -y 25 -c "$work" \
  "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog /PARTITION; echo \"EXIT=\$?\"; sleep 60'" || fail "tmux o"
other_wait "the interface menu" " Select interface "
other_wait "the controller list" " Select Controller " Enter
other_wait "the controller" "Express Setup" Enter
other_wait "host drives" " Select Host Drive " h
other_wait "host drive 2" "Remove Host Drive" Down Down Enter
other_wait "the removal question" "remove it \? \(Y/N\)" r
other_wait "removed" "Create new Host Drive" y
"$ctrlsim" show | grep -q '"HD2"' && fail "host drive 2 was not removed" || pass
removed=$(machine)

# The first brimlet's name, given now.
tm send-keys -t b BSpace BSpace BSpace
tm send-keys -t b -l "NEW2"
step "the rename refused" "The Host Drive 2 no longer exists !" Enter
shown "and why" "Another program removed it meanwhile."
if tm capture-pane -p -t b | grep -qE "Return code|0x0009|REASSIGN"; then fail "the controller's code shown"; else pass; fi
step "the list read again" "Create new Host Drive" Enter
if tm capture-pane -p -t b | grep -qE "^.*  2   HD2 "; then fail "the removed drive still listed"; else pass; fi
[ "$(machine)" = "$removed" ] && pass || fail "the refused rename changed the machine"

tm kill-session -t o >/dev/null 2>&1
step "leave the host drives" "Configure Host Drives" Escape
step "leave the menu" " Select Controller " Escape
step "quit question" "Do you really want to quit" Escape
step "quit" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
