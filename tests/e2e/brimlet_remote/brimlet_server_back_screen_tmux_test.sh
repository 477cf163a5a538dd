#!/usr/bin/env bash
# brimlet on a remote machine with the Host Drive menu open while dolvane stops and runs
# again: the rename that follows says in words that the connection was lost, makes it again
# with a new login (the password asked again) and then sets the name; F10 in the list after a
# second stop does the same and lists the drives again. Every wait has a deadline; dolvane is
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

step "leave the host drives" "Configure Host Drives" Escape
step "leave the menu" " Select Controller " Escape
step "quit question" "quit" Escape
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
