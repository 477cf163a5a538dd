#!/usr/bin/env bash
# brimlet on one simulated machine works on another through dolvane: two machine directories
# on this computer, dolvane serving the `default` sample on a loopback address of its own, and
# brimlet, whose machine directory's hosts file names that address "server1.example", choosing
# Sockets, TCP/IP and the name; the login box is titled with the name's first label, a wrong
# password asks M3101, the right one lists the remote controller. Esc in the protocol menu and
# in the address box goes back to the interface menu. The remote host drive screen and Save
# Information equal the server's own. Then by IPX/SPX through the test responders: a server
# that did not answer the ping is listed but cannot be chosen, one that answers connects.
# Every wait has a deadline; dolvane and the responders are stopped and the tmux server
# killed on every exit.
set -u
bin=$(cd "${1:?usage: brimlet_remote_tmux_test.sh BIN_DIR}" && pwd) || exit 1
sock="remote-$$-$RANDOM"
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

# Esc in the protocol menu, then in the address box: back to the interface menu each time.
step "Sockets" " Select protocol " Down Enter
step "Esc in the protocol menu" " Select interface " Escape
step "Sockets again" " Select protocol " Down Enter
step "TCP/IP" "Name/Address:" Enter
step "Esc in the address box" " Select interface " Escape

step "Sockets, TCP/IP" "Name/Address:" Down Enter Enter
tm send-keys -t b -l "server1.example"
step "the name" " server1 login " Enter
tm send-keys -t b -l "admin"
step "the user" "Password:" Enter
tm send-keys -t b -l "wrong"
step_within "$login_wait" "a wrong password" "Login failed." Enter
if tm capture-pane -p -t b | grep -q "wrong"; then fail "the password was shown"; else pass; fi
step "retry" " server1 login " y
tm send-keys -t b -l "admin"
step "the user again" "Password:" Enter
tm send-keys -t b -l "Secret"
step_within "$login_wait" "the right password" "Select Controller" Enter
wait_for "KV8623RZX|\\[PCI" 10 && pass || fail "the remote controller is not listed"

# The remote controller's host drive screen and its Save Information report, kept for the
# comparison with the server's own run below.
step "the remote controller" "Express Setup" Enter
step "Advanced Setup" "Configure Physical Devices" F4
step "host drives" "Create new Host Drive" h
tm capture-pane -p -t b > "$work/remote_hosts.txt"
step "back from the host drives" "Configure Physical Devices" Escape
step "save information" " View Information " s
step "leave the report" "Do you want to save the information file" Escape
step "save it" "File: " y
step "default name" "Configure Physical Devices" Enter
step "leave the menu" " Select Controller " Escape
step "Esc" "quit" Escape
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0"
end_session

# The same screen and report on the server's machine itself: equal but for dates, times and
# the machine's name in the status line.
undated() { grep -vE '20[0-9][0-9]|[0-9]{1,2}:[0-9]{2}' "$1" | sed -E 's/ on (server1\.*|Local_Sys), / on MACHINE, /'; }
tm new-session -d -s b -x 80 -y 25 \
  "env RAIDSUITE_ROOT='$server' sh -c '$bin/brimlet; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
step "the local interface" " Select interface " ""
step "local" "Select Controller" Enter
step "the local controller" "Express Setup" Enter
step "Advanced Setup (local)" "Configure Physical Devices" F4
step "host drives (local)" "Create new Host Drive" h
tm capture-pane -p -t b > "$work/local_hosts.txt"
if diff <(undated "$work/remote_hosts.txt") <(undated "$work/local_hosts.txt") >/dev/null; then pass; else
  fail "the remote host drive screen differs from the local one"
  diff "$work/remote_hosts.txt" "$work/local_hosts.txt" | head -20
fi
end_session
(cd "$work" && on_server brimlet -SAVEINFO:"$work/local_save.txt" >/dev/null 2>&1)
if [ -s "$work/raidsave.txt" ] && [ -s "$work/local_save.txt" ] &&
   diff <(undated "$work/raidsave.txt") <(undated "$work/local_save.txt") >/dev/null; then pass; else
  fail "the remote Save Information report differs from the server's -SAVEINFO report"
  diff "$work/raidsave.txt" "$work/local_save.txt" 2>&1 | head -20
fi

# IPX/SPX: the three machines name one segment directory. A file server of its own machine
# lists SERVER1 (the server's remote-access responder, carrying SPX streams to dolvane) and
# GHOST (a node where nothing answers): the machine menu shows both, GHOST cannot be chosen.
segment="$work/ipx-segment"
fileserver="$work/fileserver"
mkdir -p "$fileserver"
printf 'segment = %s\naddress = 127.0.5.%s\n' "$segment" 1 > "$client/ipx"
printf 'segment = %s\naddress = 127.0.5.%s\n' "$segment" 2 > "$server/ipx"
printf 'segment = %s\naddress = 127.0.5.%s\n' "$segment" 3 > "$fileserver/ipx"
printf 'server FS1\nobject GHOST 00000001:00007f000504\nobject SERVER1 00000001:00007f000502\n' > "$fileserver/bindery"
responders=()
start_responder() {  # start_responder DIRECTORY ARGS...: waits for its "ready" line
  local dir=$1 out=$work/responder-${#responders[@]}.out
  shift
  env RAIDSUITE_ROOT="$dir" "$bin/ipx_responder" "$@" --seconds 120 > "$out" 2>&1 &
  responders+=($!)
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do grep -q '^ready' "$out" && return 0; sleep 0.05; done
  return 1
}
trap 'for p in "${responders[@]}"; do kill "$p" 2>/dev/null; done; stop_server; cleanup' EXIT
start_responder "$server" remote "$address:$port" && start_responder "$fileserver" fileserver "$fileserver/bindery" \
  || { echo "FAIL: the IPX responders did not start"; exit 1; }

tm new-session -d -s b -x 80 -y 25 \
  "env RAIDSUITE_ROOT='$client' sh -c '$bin/brimlet; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
wait_for " Select interface " 15 && pass || fail "no interface menu (IPX/SPX)"
step "Sockets (IPX/SPX)" " Select protocol " Down Enter
step "IPX/SPX" " Select machine " Down Enter
wait_for "GHOST" 2 && wait_for "SERVER1" 2 && pass || fail "the machine menu does not list both servers"
# The highlight cannot rest on GHOST: Up and Enter still choose SERVER1.
step "SERVER1" " SERVER1 login " Up Enter
tm send-keys -t b -l "admin"
step "the user (IPX/SPX)" "Password:" Enter
tm send-keys -t b -l "Secret"
step_within "$login_wait" "the password (IPX/SPX)" "Select Controller" Enter
wait_for "RS6120 .*\\[PCI" 10 && pass || fail "the controller of SERVER1 is not listed"
step "Esc (IPX/SPX)" "quit" Escape
tm send-keys -t b y
wait_for "EXIT=0" 10 && pass || fail "brimlet did not end with 0 (IPX/SPX)"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
