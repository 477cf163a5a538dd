#!/usr/bin/env bash
# brimlet on a remote machine whose dolvane stops in the middle of the session: the next
# command says in words that the connection was lost and, once the server runs again, makes
# it again with a new login (the password asked again, never kept). A login given up is said
# so and leads back to the controller list, from which the controller is reached again.
# Every wait has a deadline; dolvane is stopped and the tmux server killed on every exit.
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

step "host drives" "Create new Host Drive" h
step "leave the host drives" "Configure Physical Devices" Escape

# The server stops: the next command says, in words, that the connection was lost; the server
# runs again and the connection is made again by itself, with a new login (the password asked
# again, never kept).
stop_server
lost_text="Error: The connection to the machine was lost !"
step "host drives with the server gone" "$lost_text" h
if tm capture-pane -p -t b | grep -qE "Return code = 0x|Unable to create menu"; then
  fail "a return code or a menu not built instead of words"
else pass; fi
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "the server did not start again"
step "connected again: a new login" " server1 login " Enter
tm send-keys -t b -l "admin"
step "the user again" "Password:" Enter
tm send-keys -t b -l "Secret"
step_within "$login_wait" "the password again: the host drives" "Create new Host Drive" Enter
wait_for "HD2" 2 && pass || fail "the host drives are not shown after the new login"
if tm capture-pane -p -t b | grep -q "Error:"; then fail "a request failed after the new login"; else pass; fi
step "leave the host drives" "Configure Physical Devices" Escape

# Stopped again, and the login given up: said so, and back to the choice of a machine.
stop_server
step "host drives with the server gone again" "$lost_text" h
step "the login asked" " server1 login " Enter
step "the login given up" "Error: The connection to the machine could not be made again !" Escape
wait_for "Back to the controller list." 2 && pass || fail "no word of going back to the controller list"
step "the controller list" " Select Controller " Enter
# The server runs again: choosing the controller makes the connection again.
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "the server did not start a third time"
step "chosen again: a new login" " server1 login " Enter
tm send-keys -t b -l "admin"
step "the user a third time" "Password:" Enter
tm send-keys -t b -l "Secret"
step_within "$login_wait" "the password a third time" "Configure Physical Devices" Enter
step "leave the menu" " Select Controller " Escape
step "Esc" "quit" Escape
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
