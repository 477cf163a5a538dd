#!/usr/bin/env bash
# Two brimlets on one machine directory, the first's question open while the second makes
# the change the first would make impossible: a host drive removed under the first's name
# prompt, a RAID-1 component and a pool hot fix drive removed under its removal questions, a
# level change started under its own. The first's change, refused by the controller, reads
# the configuration again and says in words what happened instead of the controller's raw
# code; the machine is left as the second brimlet made it. Every wait has a deadline.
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
# other_shows PATTERN: the second brimlet's pane matches (for holds and holds_not).
other_shows() { tm capture-pane -p -t o 2>/dev/null | grep -qE -- "$1"; }
# The machine file apart from its counters and events.
. "$(dirname "${BASH_SOURCE[0]}")/../lib/machine_file.sh"
machine() { "$ctrlsim" dump | without_counters; }
# The other brimlet's change has ended once it holds no lock or maintenance mode any more: the
# machine's picture is taken only then.
no_holds() { ! machine_file_has '^\[(maintenance|lock) '; }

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
# Its menu stands behind the question: the removal is waited for on the machine itself.
holds_not "host drive 2 was not removed" machine_shows '"HD2"'
holds "the other brimlet still holds the controller" no_holds
removed=$(machine)

# The first brimlet's name, given now.
tm send-keys -t b BSpace BSpace BSpace
tm send-keys -t b -l "NEW2"
step "the rename refused" "The Host Drive 2 no longer exists !" Enter
shown "and why" "Another program removed it meanwhile."
if tm capture-pane -p -t b | grep -qE "Return code|0x0009|REASSIGN"; then fail "the controller's code shown"; else pass; fi
tm send-keys -t b Enter
wait_gone "no longer exists" 3 && pass || fail "the box stayed"
shown "the list read again" "Create new Host Drive"
if tm capture-pane -p -t b | grep -qE "^.*  2   HD2 "; then fail "the removed drive still listed"; else pass; fi
[ "$(machine)" = "$removed" ] && pass || fail "the refused rename changed the machine: $(diff <(echo "$removed") <(machine) | head -20)"

tm kill-session -t o >/dev/null 2>&1
step "leave the host drives" "Configure Host Drives" Escape
step "leave the menu" " Select Controller " Escape
step "quit question" "Do you really want to quit" Escape
step "quit" "EXIT=0" y
end_session

# A fresh machine on the virtual clock and two brimlets on it, each on to the Advanced Setup
# menu.
fresh_pair() {
  "$ctrlsim" init --sample default --force >/dev/null || fail "ctrlsim init again"
  "$ctrlsim" clock virtual >/dev/null || fail "ctrlsim clock virtual"
  start
  tm new-session -d -s o -x 80 -y 25 -c "$work" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || fail "tmux o"
  other_wait "the interface menu" " Select interface "
  other_wait "the controller list" " Select Controller " Enter
  other_wait "the controller" "Express Setup" Enter
  other_wait "Advanced Setup" "Configure Physical Devices" F4
}

# Both at the removal question of RAID-1 drive 5's second component; the other removes it
# first.
fresh_pair
step "array drives" " Select Array Drive " a
step "RAID-1 drive 5" "Remove RAID 1 Component" Down Enter
step "its components" "Select Drive to be removed" m
step "the second" "remove it \? \(Y/N\)" Down Enter
other_wait "array drives" " Select Array Drive " a
other_wait "RAID-1 drive 5" "Remove RAID 1 Component" Down Enter
other_wait "its components" "Select Drive to be removed" m
other_wait "the second" "remove it \? \(Y/N\)" Down Enter
other_wait "removed" " Select Array Drive " y
holds_not "the other's removal did not end" machine_shows 'logical 6 .*RAID-1 member after 5'
holds "the other brimlet still holds the controller" no_holds
removed=$(machine)
step "the removal refused" "The Logical Drive 6 is no longer a component of RAID-1 Drive 5 !" y
if tm capture-pane -p -t b | grep -qE "Return code|0x0009|REASSIGN"; then fail "the controller's code shown"; else pass; fi
[ "$(machine)" = "$removed" ] && pass || fail "the refused removal changed the machine: $(diff <(echo "$removed") <(machine) | head -20)"
end_session
tm kill-session -t o >/dev/null 2>&1

# Both at the removal question of array 1's pool hot fix drive LD_008; the other removes it
# first. The first comes back to the list read again, with nothing left in it.
fresh_pair
step "array drives" " Select Array Drive " a
step "array 1" "Remove Hot Fix Drive" Enter
step "its hot fix drives" " Select Hot Fix Drive to be removed " o
step "LD_008" "remove it \? \(Y/N\)" Enter
other_wait "array drives" " Select Array Drive " a
other_wait "array 1" "Remove Hot Fix Drive" Enter
other_wait "its hot fix drives" " Select Hot Fix Drive to be removed " o
other_wait "LD_008" "remove it \? \(Y/N\)" Enter
tm send-keys -t o y
holds_not "the other's removal did not end" machine_shows 'LD_008'
# Its list closes once the removal, its leave and its rescan are all done.
holds_not "the other's list stayed" other_shows " Select Hot Fix Drive to be removed "
holds "the other brimlet still holds the controller" no_holds
removed=$(machine)
step "the removal refused" "The Logical Drive 8 is no longer a hot fix drive !" y
shown "and why" "Another program removed it meanwhile."
if tm capture-pane -p -t b | grep -qE "Return code|0xfff1|COMMON ERROR"; then fail "the controller's code shown"; else pass; fi
step "the list read again" "No Drives found !" Enter
[ "$(machine)" = "$removed" ] && pass || fail "the refused removal changed the machine: $(diff <(echo "$removed") <(machine) | head -20)"
end_session
tm kill-session -t o >/dev/null 2>&1

# Both at the question of array 1's level change to RAID 0; the other's change runs first.
fresh_pair
step "array drives" " Select Array Drive " a
step "array 1" "Expand Array Drive" Enter
step "Expand" "Change RAID type" x
step "Change RAID type" "Choose Type" c
step "RAID 0" "\(Y/N\)" 0
other_wait "array drives" " Select Array Drive " a
other_wait "array 1" "Expand Array Drive" Enter
other_wait "Expand" "Change RAID type" x
other_wait "Change RAID type" "Choose Type" c
other_wait "RAID 0" "\(Y/N\)" 0
other_wait "the other's first pass" "Pass 1/2" y
running=$(machine)
step "the level change refused" "Array Drive 1 is being changed by another program:" y
shown "what runs" "its Expansion runs."
if tm capture-pane -p -t b | grep -qE "0xfff9|LOGICAL FAILURE"; then fail "the controller's code shown"; else pass; fi
[ "$(machine)" = "$running" ] && pass || fail "the refused level change changed the machine: $(diff <(echo "$running") <(machine) | head -20)"
end_session
tm kill-session -t o >/dev/null 2>&1

echo "$passes passed, $failures failed"
((failures == 0))
