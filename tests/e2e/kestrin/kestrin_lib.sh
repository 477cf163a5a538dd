# Sourced by the kestrin end-to-end tests: a machine directory of their own, counted checks,
# bounded waits, snmphost on a free port and snmptrapd sinks. Every process started through
# these helpers is stopped by its own id on exit.
# Needs $snmphost (and for start_on_default $ctrlsim) set by the test.

work=$(mktemp -d)
export RAIDSUITE_ROOT="$work/machine" TZ=UTC SNMP_PERSISTENT_DIR="$work/snmp" MIBS="" MIBDIRS="$work/none"
mkdir -p "$RAIDSUITE_ROOT" "$SNMP_PERSISTENT_DIR"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

passes=0 failures=0
pass() { passes=$((passes + 1)); }
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass; else fail "$1: expected [$2], got [$3]"; fi
}
# Waits up to $2 seconds for $1 (a command) to succeed.
wait_until() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

# snmphost's settings: a read-only and a read-write community, one v1 trap sink on port $1,
# then any further lines given.
write_host_settings() {
  local sink=$1 line
  shift
  {
    printf 'listen 127.0.0.1:0\ncommunity public read-only\ncommunity private read-write\n'
    printf 'trap-sink 127.0.0.1:%s v1 public\n' "$sink"
    for line in "$@"; do printf '%s\n' "$line"; done
  } >"$RAIDSUITE_ROOT/snmphost.conf"
  chmod 600 "$RAIDSUITE_ROOT/snmphost.conf"
}

port=""
start_host() {  # the host on a free port, its log in $work/host.log
  rm -f "$work/ready"
  "$snmphost" --port 0 --ready-file "$work/ready" >"$work/host.log" 2>&1 &
  pids+=($!)
  host_pid=$!
  wait_until "[ -s '$work/ready' ]" 20 || { fail "snmphost did not come up"; cat "$work/host.log"; exit 1; }
  port=$(cat "$work/ready")
}
get() { snmpget -v2c -c public -On -Oqv -t 5 -r 1 "127.0.0.1:$port" "$@" 2>&1; }
set_private() { snmpset -v2c -c private -On -t 5 -r 1 "127.0.0.1:$port" "$@" 2>&1; }

# Trap sinks: snmptrapd on a port of its own, retried on a port that is taken.
start_sink() {  # NAME FORMAT -> sets sink_port
  local name=$1 format=$2 try
  printf 'disableAuthorization yes\n' >"$work/trapd.conf"
  for try in 1 2 3 4 5; do
    sink_port=$((20000 + RANDOM % 40000))
    snmptrapd -f -C -c "$work/trapd.conf" -m "" -M "$work/none" -n -On -Lf "$work/$name.log" -F "$format" \
      "udp:127.0.0.1:$sink_port" >/dev/null 2>&1 &
    local pid=$!
    if wait_until "grep -q 'NET-SNMP version' '$work/$name.log' 2>/dev/null" 5 && kill -0 "$pid" 2>/dev/null; then
      pids+=($pid)
      return 0
    fi
    kill "$pid" 2>/dev/null
    rm -f "$work/$name.log"
  done
  fail "snmptrapd $name did not start"
  exit 1
}

# The default machine on a frozen clock, a v1 trap sink writing its lines in FORMAT to
# $work/v1.log, and snmphost with write_host_settings and the further lines given.
start_on_default() {  # FORMAT [SETTINGS LINE...]
  local format=$1
  shift
  "$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
  "$ctrlsim" clock virtual 1000000000 >/dev/null
  start_sink v1 "$format"
  write_host_settings "$sink_port" "$@"
  start_host
}
