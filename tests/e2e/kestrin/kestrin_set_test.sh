#!/usr/bin/env bash
# kestrin's SETs through snmphost with net-snmp's tools on the simulated `default` machine:
#   a binding the library refuses leaves no action behind (a parity verify, a statistics
#   reset); a write that cannot be taken back answers undoFailed; names the consoles refuse
#   and values of the wrong type are refused; a request of an unknown community sends an
#   authenticationFailure trap when snmphost's settings ask for it, and none by default.
# Every wait has a deadline; every process started here is stopped by its own id on exit.
set -u
snmphost=${1:?usage: kestrin_set_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
ctrlsim=${2:?usage: kestrin_set_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
source_dir=${3:?usage: kestrin_set_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
B=.1.3.6.1.4.1.54321.2.121.1.1
WRITE_HOST_LIST=0x10010003

source "$source_dir/tests/e2e/kestrin/kestrin_lib.sh"

start_on_default $'V1 %w %q\n'
set_v1() { snmpset -v1 -c private -On -t 5 -r 1 "127.0.0.1:$port" "$@" 2>&1; }
# Controller column 21 (a Counter32, which the tools write only by the module) and more.
set_counter() {
  snmpset -v2c -c private -On -M "$source_dir/snmpagent/mibs/base:$source_dir/snmpagent/mibs" -m KESTRIN-MIB \
    -t 5 -r 1 "127.0.0.1:$port" KESTRIN-MIB::ctrlReadCount.1 = 0 "$@" 2>&1
}

# ---- An action with a binding the library refuses after it: the action never runs.
"$ctrlsim" fault firmware-status $WRITE_HOST_LIST 6 >/dev/null
out=$(set_private $B.4.1.19.1.2 i 1 $B.3.1.2.1.1 s NEWNAME)
[[ $out == *commitFailed* && $out == *"Failed object: $B.3.1.2.1.1"* ]] && pass || fail "a verify and a refused rename: $out"
check "parity verify state after a refused SET" 0 "$(get $B.4.1.17.1.2)"
"$ctrlsim" dump | grep -q '^kind = parity_verify' && fail "a parity verify runs after a refused SET" || pass
check "the name after a refused SET" '"HD0"' "$(get $B.3.1.2.1.1)"

# A statistics reset with a refused binding: the counters keep what they counted.
set_private $B.1.1.14.1 i 1 >/dev/null  # the statistics monitor
"$ctrlsim" io 0 read 64 10 >/dev/null
wait_until "[ \"\$(get $B.1.1.21.1)\" -gt 0 ] 2>/dev/null" 20 && pass || fail "no reads counted: $(get $B.1.1.21.1)"
set_private $B.1.1.14.1 i 0 >/dev/null
counted=$(get $B.1.1.21.1)
"$ctrlsim" fault firmware-status $WRITE_HOST_LIST 6 >/dev/null
out=$(set_counter $B.3.1.2.1.1 s NEWNAME)
[[ $out == *commitFailed* ]] && pass || fail "a reset and a refused rename: $out"
check "the counter after a refused reset" "$counted" "$(get $B.1.1.21.1)"
out=$(set_counter $B.3.1.2.1.2 s OTHER)
[[ $out == *'STRING: '*OTHER* && $out != *Error* ]] && pass || fail "a reset and a rename: $out"
check "the counter after a reset" 0 "$(get $B.1.1.21.1)"

# ---- A written binding that cannot be put back: undoFailed (v1: genErr), naming no binding.
# The first rename is written, the second refused, and the first one's write-back refused too.
"$ctrlsim" fault firmware-status $WRITE_HOST_LIST 6 --skip 1 --count 2 >/dev/null
out=$(set_private $B.3.1.2.1.1 s FIRST $B.3.1.2.1.3 s SECOND)
[[ $out == *undoFailed* && $out != *"Failed object"* ]] && pass || fail "a failed write-back: $out"
check "the first name after a failed write-back" '"FIRST"' "$(get $B.3.1.2.1.1)"
"$ctrlsim" fault firmware-status $WRITE_HOST_LIST 6 --skip 1 --count 2 >/dev/null
out=$(set_v1 $B.3.1.2.1.1 s AGAIN $B.3.1.2.1.3 s SECOND)
[[ $out == *genErr* && $out != *"Failed object"* ]] && pass || fail "a failed write-back over v1: $out"
# A write-back that works: commitFailed, and the first name as it was.
"$ctrlsim" fault firmware-status $WRITE_HOST_LIST 6 --skip 1 --count 1 >/dev/null
out=$(set_private $B.3.1.2.1.1 s THIRD $B.3.1.2.1.3 s SECOND)
[[ $out == *commitFailed* ]] && pass || fail "a refused second rename: $out"
check "the first name after a write-back" '"AGAIN"' "$(get $B.3.1.2.1.1)"

# ---- Values the consoles refuse, and values of the wrong type.
for value in "x 00414243" "x 41420043" "s  " "s  HD"; do
  out=$(set_private $B.3.1.2.1.1 ${value%% *} "${value#* }")
  [[ $out == *wrongValue* ]] && pass || fail "the name $value: $out"
done
check "the name after refused names" '"AGAIN"' "$(get $B.3.1.2.1.1)"
out=$(set_private $B.8.0 s 5)
[[ $out == *wrongType* ]] && pass || fail "a string poll interval: $out"
out=$(set_private $B.3.1.2.1.1 i 5)
[[ $out == *wrongType* ]] && pass || fail "an integer name: $out"
out=$(set_v1 $B.8.0 s 5)
[[ $out == *badValue* ]] && pass || fail "a string poll interval over v1: $out"
check "the poll interval after refused values" 10 "$(get $B.8.0)"

# ---- An unknown community: no trap by default, an authenticationFailure trap when asked for.
auth_traps() { grep -c '^V1 4 ' "$work/v1.log" 2>/dev/null; }
snmpget -v2c -c wrong -t 1 -r 0 "127.0.0.1:$port" $B.8.0 >/dev/null 2>&1
get $B.8.0 >/dev/null  # answered after the refused one: that one is done
sleep 1
check "authentication traps by default" 0 "$(auth_traps)"
kill "$host_pid"
wait_until "! kill -0 $host_pid 2>/dev/null" 10 || fail "snmphost did not stop"
write_host_settings "$sink_port" "authentication-traps on"
start_host
snmpget -v2c -c wrong -t 1 -r 0 "127.0.0.1:$port" $B.8.0 >/dev/null 2>&1
wait_until "[ \$(auth_traps) -ge 1 ]" 20 && pass || fail "no authenticationFailure trap: $(cat "$work/v1.log")"
check "authentication traps after one refused request" 1 "$(auth_traps)"

echo "$passes passed, $failures failed"
((failures == 0))
