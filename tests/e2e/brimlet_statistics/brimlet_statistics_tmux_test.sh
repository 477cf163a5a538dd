#!/usr/bin/env bash
# Drives brimlet's statistics windows on the simulated `default` machine in tmux: the menu of
# six items, the host drive window with its ruler, TOTAL row and a sample count that rises,
# Right for the next scale, Esc back to the controller's status line, the cache window; then
# with -ULOADMIN the driver window with logging on, whose log gains a line a sample while
# `ctrlsim io` puts load on a host drive. Every wait has a deadline; the tmux server is
# killed on every exit.
set -u
prog=${1:?usage: brimlet_statistics_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_statistics_tmux_test.sh BRIMLET CTRLSIM}
sock="stats-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }

pane() { tm capture-pane -p -t b 2>/dev/null; }
# The number after "Samples: " in the status line (empty when none).
samples() { pane | sed -n 's/.*Samples: \([0-9]*\).*/\1/p' | tail -1; }
wait_samples_above() {  # wait_samples_above N SECONDS
  local deadline=$((SECONDS + $2)) n
  while ((SECONDS < deadline)); do
    n=$(samples)
    if [ -n "$n" ] && ((n > $1)); then return 0; fi
    sleep 0.1
  done
  return 1
}
start_brimlet() {  # start_brimlet [OPTIONS]
  end_session
  open_brimlet "$@"
  step "Enter" "Express Setup" Enter
}

# ---- without -ULOADMIN ----
start_brimlet
step "View Statistics" " View Statistics " t
for item in "Host Drives" "Logical Drives" "Physical Drives" "Cache statistics" "Sample rate" "Logging On/Off"; do
  pane | grep -q "$item" && pass || fail "menu item $item"
done
pane | grep -q "Driver statistics" && fail "Driver statistics without -ULOADMIN" || pass

step "Host Drives" "Host Drive Statistics" h
wait_for " 0\.5  1\.0" 5 && pass || fail "ruler steps of 0.5"
wait_for "MB/s" 2 && pass || fail "ruler unit"
wait_for "TOTAL" 2 && pass || fail "TOTAL row"
wait_for "Ctr: RS6120 on Local_Sys; Samples: " 2 && pass || fail "status line of the drive window"
before=$(samples)
wait_samples_above "${before:-0}" 6 && pass || fail "sample count does not rise"
step "Right" " 0\.0  1\.0  2\.0" Right
step "Esc (window)" "\[PCI 2/4\]: RS6120 on Local_Sys, RAM:" Escape
wait_gone "Host Drive Statistics" 5 && pass || fail "window still up after Esc"

step "Cache statistics" "Cache statistics" c
wait_for "Cache:  on" 5 && pass || fail "cache state"
wait_for "Read  Hits:" 2 && pass || fail "read hits row"
step "Esc (cache)" "\[PCI 2/4\]: RS6120 on Local_Sys, RAM:" Escape
step "Esc (statistics menu)" "Express Setup" Escape
step "Esc (main menu)" "Select Controller" Escape
step "Esc (list)" "Do you really want to quit \? \(Y/N\)" Escape
step "y" "EXIT=0" y

# ---- with -ULOADMIN: the driver window, logging on ----
start_brimlet -ULOADMIN
step "View Statistics (admin)" "Driver statistics" t
# Logging: the "Off"/"On" menu, Down to "On", Enter.
send_settled o && pass || fail "no Logging On/Off menu"
send_settled Down Enter && pass || fail "the Logging On/Off menu stays"
step "Driver statistics" "Logfile: " d
step "Enter (default log)" "Driver statistics" Enter
for label in "Current io count:" "Maximal io count:" "Current requests in queue:" "Maximal requests in queue:" \
  "Current cmd indexes busy:" "Maximal cmd indexes busy:" "Current scatter/gather count:" "Maximal scatter/gather count:"; do
  wait_for "$label +[0-9]+" 3 && pass || fail "counter line $label"
done
wait_for "Log: ON" 3 && pass || fail "log on in the status line"
"$ctrlsim" io 0 read 2048 100 >/dev/null || fail "ctrlsim io"
n=$(samples)
wait_samples_above "${n:-0}" 6 && pass || fail "no sample after the load"
wait_for "Maximal io count: +([1-9][0-9]*)" 3 && pass || fail "the driver's counters do not follow the load"
lines1=$(wc -l < drvrstat.log 2>/dev/null || echo 0)
n=$(samples)
wait_samples_above "${n:-0}" 6 && pass || fail "no further sample"
# The sample's log line may follow its screen: wait (bounded) for it.
deadline=$((SECONDS + 3))
until lines2=$(wc -l < drvrstat.log 2>/dev/null || echo 0); ((lines2 > lines1 || SECONDS >= deadline)); do sleep 0.05; done
((lines2 > lines1)) && pass || fail "drvrstat.log gains no line a sample ($lines1 -> $lines2)"
grep -q "^ Time \[ms\]    IO cur    IO max   Req Cur   Req max   Cmd cur   Cmd max   SCG cur   SCG max$" drvrstat.log \
  && pass || fail "drvrstat.log column line"
step "Esc (driver window)" "\[PCI 2/4\]: RS6120 on Local_Sys, RAM:" Escape
step "Esc (statistics menu)" "Express Setup" Escape
step "Esc (main menu)" "Select Controller" Escape
step "Esc (list)" "Do you really want to quit \? \(Y/N\)" Escape
step "y" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
