# Shared by the tests that reach a machine through dolvane: the server is the `default` sample
# in the machine directory `server`, one administrator (admin / Secret), dolvane on a loopback
# address of its own and a free port there. The caller sets `bin` (the programs) and `server`
# before sourcing, and calls stop_server on every exit.

# A login's wait: the server checks the password against a PBKDF2 hash of 100,000 rounds, each
# of which allocates inside the crypto library. Under AddressSanitizer that is half a second of
# one core, and on a loaded machine it has taken more than 10 s.
login_wait=60

on_server() { env RAIDSUITE_ROOT="$server" "$bin/$1" "${@:2}"; }
stop_server() {
  on_server svcctl --timeout 10 stop Ombrix >/dev/null 2>&1 || on_server svcctl --timeout 10 kill Ombrix >/dev/null 2>&1
}

# start_remote_server: sets up the server machine and starts dolvane; sets `address` and
# `port`. Ends the test with a FAIL line when any step fails.
start_remote_server() {
  address="127.$((60 + $$ % 150)).$((1 + RANDOM % 254)).$((2 + RANDOM % 250))"
  port=$(python3 -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$address") \
    || { echo "FAIL: no free port on $address"; exit 1; }
  local services='HKLM\SYSTEM\CurrentControlSet\Services'
  local users="$services\\Ombrix\\Parameters\\IOCTLSrv"
  local setup_ok=1
  mkdir -p "$server"
  on_server ctrlsim init --sample default --force >/dev/null || setup_ok=0
  on_server regtool create "$services\\zozarad" >/dev/null || setup_ok=0
  on_server regtool set "$users" user_0 sz admin >/dev/null || setup_ok=0
  on_server regtool set "$users" passwd_0 sz Secret >/dev/null || setup_ok=0
  on_server regtool set "$users" access_0 dword 0 >/dev/null || setup_ok=0
  on_server dolvane -i >/dev/null || setup_ok=0
  printf 'address = %s\nport = %s\n' "$address" "$port" > "$server/network"
  on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" || setup_ok=0
  [ $setup_ok = 1 ] || { echo "FAIL: the server machine could not be set up"; exit 1; }
}
