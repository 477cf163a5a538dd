#!/usr/bin/env bash
# brimlet on a remote machine whose dolvane stops in the middle of the session: the host
# drive screen shows the error box and still the list as it was read; once the server runs
# again, choosing the controller opens access anew with a new login (the password asked
# again, never kept) and reaches the controller. Every wait has a deadline; dolvane is
# stopped and the tmux server killed on every exit.
set -u
bin=$(cd "${1:?usage: brimlet_server_back_tmux_test.sh BIN_DIR}" && pwd) || exit 1
sock="server-back-$$-$RANDOM"
work=$(mktemp -d)
server="$work/server"
client="$work/client"
mkdir -p "$server" "$client"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"

. "$(dirname "${BASH_SOURCE[0]}")/../lib/remote_server.sh"
trap 'stop_server; cleanup' EXIT

start_remote_server

# The client: a machine without controllers of its own, and the server's name.
env RAIDSUITE_ROOT="$client" "$bin/ctrlsim" init --sample none --force >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf '%s:%s server1.example server1\n' "$address" "$port" > "$client/hosts"

cd "$work" || exit 1
tm new-session -d -s b -x 80 -y 25 \
  "env RAIDSUITE_ROOT='$client' sh -c '$bin/brimlet; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
wait_for " Select interface " 15 && pass || fail "no interface menu"
step "Sockets, TCP/IP" "Name/Address:" Down Enter Enter
tm send-keys -t b -l "server1.example"
step "the name" " server1 login " Enter
tm send-keys -t b -l "admin"
step "the user" "Password:" Enter
tm send-keys -t b -l "Secret"
step_within "$login_wait" "the password" "Select Controller" Enter
step "the remote controller" "Express Setup" Enter
step "Advanced Setup" "Configure Physical Devices" F4

# The server stops: the host drive screen fails its rescan.
stop_server
step "host drives with the server gone" "Error: Return code = 0x4000" h
step "the error box" " Select Host Drive " Enter
wait_for "HD2" 2 && pass || fail "the list as read last is not shown"
if tm capture-pane -p -t b | grep -q "Unable to create menu"; then fail "no list after the failed rescan"; else pass; fi
step "leave the host drives" "Configure Physical Devices" Escape

# The server runs again; back at the controller list the controller is chosen again.
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "the server did not start again"
tm send-keys -t b Escape
deadline=$((SECONDS + 20))
while ((SECONDS < deadline)); do  # error boxes of the leaving rescan, one key each
  screen=$(tm capture-pane -p -t b)
  if grep -q "Error:" <<<"$screen"; then tm send-keys -t b Enter; sleep 0.1; continue; fi
  grep -q " Select Controller " <<<"$screen" && break
  sleep 0.05
done
wait_for " Select Controller " 2 && pass || fail "not back at the controller list"
step "chosen again: a new login" " server1 login " Enter
tm send-keys -t b -l "admin"
step "the user again" "Password:" Enter
tm send-keys -t b -l "Secret"
# The main menu comes back as it was left: Advanced Setup.
step_within "$login_wait" "the password again" "Configure Physical Devices" Enter
step "host drives again" "Create new Host Drive" h
if tm capture-pane -p -t b | grep -q "Error:"; then fail "a request failed after the new login"; else pass; fi
step "leave the host drives" "Configure Physical Devices" Escape
step "leave the menu" " Select Controller " Escape
step "Esc" "quit" Escape
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
