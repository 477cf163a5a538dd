#!/usr/bin/env bash
# brimlet on a remote machine with the Host Drive menu open while dolvane stops and runs
# again: the rename that follows says in words that the connection was lost, makes it again
# with a new login (the password asked again) and then sets the name; F10 in the list after a
# second stop does the same and lists the drives again; a two-pass level change cut by a
# third stop goes on to its second pass. Every wait has a deadline; dolvane is
# stopped and the tmux server killed on every exit.
set -u
bin=$(cd "${1:?usage: brimlet_server_back_screen_tmux_test.sh BIN_DIR}" && pwd) || exit 1
sock="server-back-screen-$$-$RANDOM"
work=$(mktemp -d)
server="$work/server"
client="$work/client"
mkdir -p "$server" "$client"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"

. "$(dirname "${BASH_SOURCE[0]}")/../lib/remote_server.sh"
trap 'stop_server; cleanup' EXIT

start_remote_server
env RAIDSUITE_ROOT="$client" "$bin/ctrlsim" init --sample none --force >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf '%s:%s server1.example server1\n' "$address" "$port" > "$client/hosts"

cd "$work" || exit 1
tm new-session -d -s b -x 80 -y 25 \
  "env RAIDSUITE_ROOT='$client' sh -c '$bin/brimlet; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
wait_for " Select interface " 15 && pass || fail "no interface menu"
step "Sockets, TCP/IP" "Name/Address:" Down Enter Enter
tm send-keys -t b -l "server1.example"
step "the name" " server1 login " Enter
log_in() {  # log_in NAME PATTERN: the login box answered, then PATTERN
  tm send-keys -t b -l "admin"
  step "$1: the user" "Password:" Enter
  tm send-keys -t b -l "Secret"
  step_within "$login_wait" "$1: the password" "$2" Enter
}
log_in "first login" "Select Controller"
step "the remote controller" "Express Setup" Enter
step "host drives" " Select Host Drive " h
step "host drive 2" "Change Drive Name" Down Down Enter

restart_server() {
  stop_server
  on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "the server did not start again"
}
lost_text="Error: The connection to the machine was lost !"
named() {  # named NAME TEXT: the server's machine holds a drive named TEXT within 10 s
  local deadline=$((SECONDS + 10)) polls=0
  while :; do
    if on_server ctrlsim show 2>/dev/null | grep -q "\"$2\""; then pass; return; fi
    ((SECONDS < deadline)) || { fail "$1: no drive named $2"; return; }
    poll_nap
  done
}

restart_server
step "the name prompt" "Name: HD2" c
tm send-keys -t b BSpace BSpace BSpace
tm send-keys -t b -l "NEW2"
step "the rename finds the loss" "$lost_text" Enter
step "a new login" " server1 login " Enter
log_in "login for the rename" "Create new Host Drive"
named "the new name set" "NEW2"
shown "the list shows it" "NEW2 "
if tm capture-pane -p -t b | grep -qE "Error:|Return code"; then fail "an error after the new login"; else pass; fi

restart_server
step "F10 finds the loss" "$lost_text" F10
step "a new login for F10" " server1 login " Enter
log_in "login for F10" "Create new Host Drive"
shown "the drives listed again" "NEW2 .*Disk"
if tm capture-pane -p -t b | grep -qE "Unable to create menu|Return code"; then fail "a menu not built or a code"; else pass; fi

# A two-pass level change whose server stops during the first pass: once it runs again and
# the login is given, the first pass is followed to its end and the second runs, on the
# server's virtual clock.
on_server ctrlsim clock virtual >/dev/null || fail "the server's virtual clock"
step "leave the host drives" "Configure Host Drives" Escape
step "Advanced Setup" "Configure Physical Devices" F4
step "array drives" " Select Array Drive " a
step "array 1" "Expand Array Drive" Enter
step "Expand" "Change RAID type" x
step "Change RAID type" "Choose Type" c
step "RAID 0" "\(Y/N\)" 0
step "the first pass" "Pass 1/2" y
stop_server
shown "the pass finds the loss" "$lost_text"
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "the server did not start again"
on_server ctrlsim advance 400 >/dev/null || fail "the server's clock advanced"
step "a new login for the pass" " server1 login " Enter
log_in "login for the pass" "Pass [12]/2|Select Array Drive"
reached=0
for ((i = 0; i < 40; i++)); do
  if wait_for "RAID0 .*RAID-0" 1; then reached=1; break; fi
  on_server ctrlsim advance 100 >/dev/null || fail "the server's clock advanced again"
done
((reached)) && pass || fail "the second pass did not bring the array to RAID-0"
on_server ctrlsim show | grep -E "^ *array 1 " | grep -q "RAID-0" && pass || fail "the server's array 1 is not RAID-0"
step "leave the array drives" "Configure Array Drives" Escape
step "leave the menu" " Select Controller " Escape
# The leaving checks follow what still runs on the array (the expansion of the level change
# to the new capacity, on a clock that waits) until Esc.
step "the leaving checks" "Do you really want to quit|Progress Information" Escape
if ! wait_for "Do you really want to quit" 1; then step "the expansion left" "Do you really want to quit" Escape; fi
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
