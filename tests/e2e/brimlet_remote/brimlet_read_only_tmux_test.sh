#!/usr/bin/env bash
# brimlet logged in to a remote machine as a user who may only read: the changes that begin
# with maintenance mode (Swap Host Drives, Change RAID type) are refused with the read-only
# text every other change gives, not as a maintenance mode that could not be entered, and
# the server's machine is left as it was. Every wait has a deadline; dolvane is stopped and
# the tmux server killed on every exit.
set -u
bin=$(cd "${1:?usage: brimlet_read_only_tmux_test.sh BIN_DIR}" && pwd) || exit 1
sock="read-only-$$-$RANDOM"
work=$(mktemp -d)
server="$work/server"
client="$work/client"
mkdir -p "$server" "$client"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"

. "$(dirname "${BASH_SOURCE[0]}")/../lib/remote_server.sh"
trap 'stop_server; cleanup' EXIT

start_remote_server
users='HKLM\SYSTEM\CurrentControlSet\Services\Ombrix\Parameters\IOCTLSrv'
on_server regtool set "$users" user_1 sz viewer >/dev/null || fail "regtool user_1"
on_server regtool set "$users" passwd_1 sz Look >/dev/null || fail "regtool passwd_1"
on_server regtool set "$users" access_1 dword 1 >/dev/null || fail "regtool access_1"
# The server's machine file apart from its counters and events.
. "$(dirname "${BASH_SOURCE[0]}")/../lib/machine_file.sh"
machine() { on_server ctrlsim dump | without_counters; }
before=$(machine)

env RAIDSUITE_ROOT="$client" "$bin/ctrlsim" init --sample none --force >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf '%s:%s server1.example server1\n' "$address" "$port" > "$client/hosts"

cd "$work" || exit 1
tm new-session -d -s b -x 80 -y 25 \
  "env RAIDSUITE_ROOT='$client' sh -c '$bin/brimlet; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
wait_for " Select interface " 15 && pass || fail "no interface menu"
step "Sockets, TCP/IP" "Name/Address:" Down Enter Enter
tm send-keys -t b -l "server1.example"
step "the name" " server1 login " Enter
tm send-keys -t b -l "viewer"
step "the user" "Password:" Enter
tm send-keys -t b -l "Look"
step_within "$login_wait" "the password" "Select Controller" Enter
step "the remote controller" "Express Setup" Enter
step "Advanced Setup" "Configure Physical Devices" F4

read_only="Remote access in read-only mode. Function not supported."
refused_in_words() {  # refused_in_words NAME: the read-only text, not the maintenance refusal
  wait_for "$read_only" 10 && pass || fail "$1: no read-only text"
  if tm capture-pane -p -t b | grep -q "Could not enter maintenance mode"; then
    fail "$1: told of maintenance mode"
  else pass; fi
}

step "host drives" " Select Host Drive " h
step "the host drive's menu" "Swap Host Drives" Enter
step "Swap Host Drives" "\(Y/N\)" s
step "yes" "New Drive No." y
tm send-keys -t b BSpace BSpace BSpace
tm send-keys -t b -l "9"
tm send-keys -t b Enter
refused_in_words "Swap Host Drives"
step "the refusal read" "Select Host Drive|Swap Host Drives" Enter
wait_gone "$read_only" 3 && pass || fail "the refusal stayed"
tm send-keys -t b Escape
wait_for "Configure Physical Devices" 3 || tm send-keys -t b Escape
shown "back at the menu" "Configure Physical Devices"

step "array drives" " Select Array Drive " a
step "the array's menu" "Expand Array Drive" Enter
step "Expand" "Change RAID type" x
step "Change RAID type" "Choose Type" c
step "RAID 0" "\(Y/N\)" 0
tm send-keys -t b y
refused_in_words "Change RAID type"

after=$(machine)
[ "$before" = "$after" ] && pass || fail "the server's machine changed: $(diff <(echo "$before") <(echo "$after") | head -5)"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
