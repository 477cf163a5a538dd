#!/usr/bin/env bash
# kestrin and the machine agree, through snmphost with net-snmp's tools on the simulated
# `default` machine:
#   hit rates stay shares (0 to 100) when the 32-bit access counters wrap, and read the
#   controller's share after a reset; every reset of one SET resets; a cache mode and a
#   channel's own id changed by another program reach the tables; a write whose read-back
#   fails leaves the tables showing what the machine keeps; a monitor interval lowered from
#   the longest one is taken up at once; names with bytes a DisplayString does not hold are
#   refused, and names of a wrong length with wrongLength.
# Every wait has a deadline; every process started here is stopped by its own id on exit.
set -u
snmphost=${1:?usage: kestrin_agree_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
ctrlsim=${2:?usage: kestrin_agree_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
source_dir=${3:?usage: kestrin_agree_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
B=.1.3.6.1.4.1.54321.2.121.1.1
READ_ARRAY_DRIVE=0x1000000A READ_PARAMETERS=0x4

source "$source_dir/tests/e2e/kestrin/kestrin_lib.sh"

# Counter32 columns, which the tools write only by the module: NAME=VALUE pairs of KESTRIN-MIB.
set_module() {
  local args=() pair
  for pair in "$@"; do args+=("KESTRIN-MIB::${pair%%=*}" = "${pair#*=}"); done
  snmpset -v2c -c private -On -M "$source_dir/snmpagent/mibs/base:$source_dir/snmpagent/mibs" -m KESTRIN-MIB \
    -t 5 -r 1 "127.0.0.1:$port" "${args[@]}" 2>&1
}
# The value of KEY in [SECTION] of the machine file.
machine_value() {
  "$ctrlsim" dump | awk -v s="[$1]" -v k="$2" '$0 == s {on = 1; next} /^\[/ {on = 0} on && $1 == k {print $3; exit}'
}
# A machine file changed by sed expressions, loaded.
load_changed() {
  "$ctrlsim" dump >"$work/changed.txt"
  sed -i "$@" "$work/changed.txt"
  "$ctrlsim" load "$work/changed.txt" >/dev/null || fail "ctrlsim load refused the changed machine"
}

start_on_default $'V1 %w %q\n'
set_private $B.8.0 i 1 >/dev/null # a poll round every second

# ---- The access counters near their wrap: 4294967000 reads and 4294967100 writes counted.
load_changed 's/^\[end\]/[io 0]\ncontroller = 4294967000 4294967100 4294967000 4294967100\n\n[end]/'
set_private $B.1.1.14.1 i 1 >/dev/null # the statistics monitor
# Writes before the reset, so that the counters the reset clears have counted.
"$ctrlsim" io 0 write 8 600 >/dev/null
wait_until "[ \"\$(get $B.1.1.22.1)\" -gt 0 ] 2>/dev/null" 20 && pass || fail "no cache writes counted: $(get $B.1.1.22.1)"
before_22=$(get $B.1.1.22.1) before_21=$(get $B.1.1.21.1)
# Every reset of one SET: both hit rates and both counters.
out=$(set_private $B.1.1.19.1 u 0 $B.1.1.20.1 u 0)
[[ $out != *rror* ]] && pass || fail "two hit rate resets in one SET: $out"
out=$(set_module ctrlReadCount.1=0 ctrlWriteCount.1=0)
[[ $out != *rror* ]] && pass || fail "two counter resets in one SET: $out"
# 300 reads and 300 writes carry both counters across 2^32.
"$ctrlsim" io 0 read 8 300 >/dev/null
"$ctrlsim" io 0 write 8 300 >/dev/null
rates_seen=""
rates_taken() {
  local r
  r="$(get $B.1.1.17.1) $(get $B.1.1.18.1) $(get $B.1.1.19.1) $(get $B.1.1.20.1)"
  rates_seen+="[$r] "
  [[ $r == *" 75 90" ]]
}
wait_until rates_taken 20 && pass || fail "the hit rates since the reset across the wrap: $rates_seen"
outside=0
for r in $rates_seen; do
  r=${r//[\[\]]/}
  [[ $r =~ ^[0-9]+$ ]] && ((r <= 100)) || outside=$((outside + 1))
done
check "hit rates outside 0 to 100 across the wrap (of: $rates_seen)" 0 "$outside"
after_22=$(get $B.1.1.22.1) after_21=$(get $B.1.1.21.1)
[[ $after_22 =~ ^[0-9]+$ ]] && ((after_22 < before_22)) && pass ||
  fail "the second counter reset of a SET: $after_22 counted since, $before_22 before"
[[ $after_21 =~ ^[0-9]+$ ]] && ((after_21 <= before_21 || before_21 == 0)) && pass ||
  fail "the first counter reset of a SET: $after_21 counted since, $before_21 before"
set_private $B.1.1.14.1 i 0 >/dev/null

# ---- A cache mode and both channels' own ids changed by another program.
load_changed -e 's/^cache_on = .*/cache_on = 0/' -e 's/^own_id = 7$/own_id = 6/'
# ctrlCacheMode as the machine's cache switches give it: 0 off, 1 on, 2 on with delayed writes.
expected_cache() {
  local on delayed
  on=$(machine_value 'controller 0' cache_on) delayed=$(machine_value 'controller 0' delayed_write)
  if [ "${on:-0}" == 0 ]; then echo 0; elif [ "${delayed:-0}" == 0 ]; then echo 1; else echo 2; fi
}
agrees() {
  mismatches=0
  [ "$(get $B.1.1.15.1)" == "$(expected_cache)" ] || mismatches=$((mismatches + 1))
  for h in 0 1; do
    [ "$(get $B.2.1.6.1.$((h + 1)))" == "$(machine_value "channel 0 $h" own_id)" ] || mismatches=$((mismatches + 1))
  done
  ((mismatches == 0))
}
wait_until agrees 20 && pass || fail "the tables after another program's change: $mismatches mismatches"
check "the cache mode after another program's change" 0 "$(get $B.1.1.15.1)"
check "channel 1's own id after another program's change" 6 "$(get $B.2.1.6.1.1)"
check "channel 2's own id after another program's change" 6 "$(get $B.2.1.6.1.2)"

# ---- A pool access write whose read-back fails: the tables show what the machine keeps.
access_before=$(get $B.4.1.20.1.2)
"$ctrlsim" fault firmware-status $READ_ARRAY_DRIVE 6 --skip 1 --count 1 >/dev/null
out=$(set_private $B.8.0 i 9 $B.4.1.20.1.2 i 0 $B.4.1.19.1.2 i 1)
[[ $out == *Failed* || $out == *rror* ]] && pass || fail "a SET with a failing read-back: $out"
"$ctrlsim" fault clear >/dev/null
machine_access=$(machine_value 'array 0 1' hot_fix_access)
check "arrayPoolAccess beside the machine's hot_fix_access" "${machine_access:-1}" "$(get $B.4.1.20.1.2)"
if [[ $out == *commitFailed* ]]; then
  check "arrayPoolAccess after an undone SET" "$access_before" "$(get $B.4.1.20.1.2)"
  check "the poll interval after an undone SET" 1 "$(get $B.8.0)"
fi
"$ctrlsim" dump | grep -q '^kind = parity_verify' && fail "a parity verify runs after a failed SET" || pass
# A cache switched on whose read-back fails, from off: the read that failed left the cache off
# in the tables, as it was before the write.
out=$(set_private $B.1.1.15.1 i 0)
[[ $out != *rror* ]] && pass || fail "the cache off: $out"
"$ctrlsim" fault firmware-status $READ_PARAMETERS 6 --count 1 >/dev/null
out=$(set_private $B.8.0 i 9 $B.1.1.15.1 i 1)
[[ $out == *Failed* || $out == *rror* ]] && pass || fail "a cache switch with a failing read-back: $out"
"$ctrlsim" fault clear >/dev/null
check "ctrlCacheMode beside the machine's cache switches" "$(expected_cache)" "$(get $B.1.1.15.1)"

# ---- A monitor interval lowered from the longest one: the statistics are read again at once.
set_private $B.1.1.14.1 i 2147483647 >/dev/null
wait_until "[ \"\$(get $B.1.1.14.1)\" == 2147483647 ]" 5
set_private $B.1.1.14.1 i 1 >/dev/null
# The last two readings saw the parity reads of the writes above: a share other than 3 in 4.
rate_before=$(get $B.1.1.17.1)
[ "$rate_before" != 75 ] && pass || fail "the read hit rate before the reads is already theirs: $rate_before"
"$ctrlsim" io 0 read 8 400 >/dev/null
wait_until "[ \"\$(get $B.1.1.17.1)\" == 75 ]" 20 && pass ||
  fail "no statistics read after the interval was lowered: $(get $B.1.1.17.1)"
set_private $B.1.1.14.1 i 0 >/dev/null

# ---- Names: bytes a DisplayString does not hold, and wrong lengths.
name_before=$(get $B.3.1.2.1.1)
for bytes in 0A41 4109 417F FF41 41420D; do
  out=$(set_private $B.3.1.2.1.1 x "$bytes")
  [[ $out == *wrongValue* ]] && pass || fail "the name bytes $bytes: $out"
done
out=$(set_private $B.4.1.2.1.2 x 0A41)
[[ $out == *wrongValue* ]] && pass || fail "an array name with a new line: $out"
out=$(set_private $B.3.1.2.1.1 s "")
[[ $out == *wrongLength* ]] && pass || fail "an empty name: $out"
out=$(set_private $B.3.1.2.1.1 s ABCDEFGHIJKLMNOPQ)
[[ $out == *wrongLength* ]] && pass || fail "a name of 17 characters: $out"
check "the name after refused names" "$name_before" "$(get $B.3.1.2.1.1)"
check "the machine's name after refused names" '"HD0"' "$(machine_value 'host 0 0' name)"

echo "kestrin agree: $passes passed, $failures failed"
((failures == 0))
