#!/usr/bin/env bash
# kestrin through snmphost while its controller leaves and comes back, while the driver fails
# for a while, while the poll interval changes and while another program changes the
# configuration:
#   every event reaches the trap sink in order and once each, the loss and the return are each
#   said once in the log, SETs and reads work again afterwards; a lowered poll interval acts
#   at once; host drives removed and created by ctrlsim show within a few poll intervals.
# Every wait has a deadline; every process started here is stopped by its own id on exit.
set -u
snmphost=${1:?usage: kestrin_return_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
ctrlsim=${2:?usage: kestrin_return_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
source_dir=${3:?usage: kestrin_return_test.sh SNMPHOST CTRLSIM SOURCE_DIR}
B=.1.3.6.1.4.1.54321.2.121.1.1

source "$source_dir/tests/e2e/kestrin/kestrin_lib.sh"

start_on_default $'V1 %q :: %v\n'

# The status index (binding B.10.2) of every trap received, in order.
statuses() {
  grep '^V1 ' "$work/v1.log" 2>/dev/null | sed -n "s/.*$B\.10\.2 = INTEGER: \([0-9]*\).*/\1/p" | tr '\n' ' '
}
expect_statuses() {  # WHAT "S1 S2 ... " within $2 seconds (default 30)
  wait_until "[ \"\$(statuses)\" == '$2' ]" "${3:-30}" && pass || fail "$1: traps [$(statuses)], expected [$2]"
}
remove_controller() {  # refused while a request is in flight: tried again
  wait_until "'$ctrlsim' controller remove 0 >/dev/null 2>&1" 20 || fail "controller 0 could not be removed"
}
log_count() { grep -c "$1" "$work/host.log"; }
lost_line="kestrin: controller 0 does not answer"
back_line="kestrin: controller 0 answers again"

set_private $B.8.0 i 1 >/dev/null
"$ctrlsim" event async 9 16 >/dev/null
expect_statuses "before the removal" "16 "

# ---- The controller leaves and comes back: held events arrive, SETs and reads work again.
remove_controller
"$ctrlsim" event async 9 17 >/dev/null
wait_until "grep -q '$lost_line' '$work/host.log'" 30 && pass || fail "the loss was not logged: $(tail -3 "$work/host.log")"
"$ctrlsim" controller put 0 0 >/dev/null || fail "controller 0 could not be put back"
"$ctrlsim" event async 9 18 >/dev/null
expect_statuses "after the return" "16 17 18 "
"$ctrlsim" fault disk 0 0 0 >/dev/null  # raises statuses 13 and 14 of its drives
"$ctrlsim" event async 9 19 >/dev/null
expect_statuses "a disk failure after the return" "16 17 18 13 14 19 "
wait_until "[ \"\$(get $B.6.1.18.1.2)\" == 1 ]" 30 && pass || fail "the failed drive reads state $(get $B.6.1.18.1.2)"
out=$(set_private $B.3.1.2.1.1 s BACK)
[[ $out == *'STRING: "BACK"'* ]] && pass || fail "a rename after the return: $out"
wait_until "\"\$ctrlsim\" show | grep -q 'host 0  on drive 1  \"BACK\"'" 10 && pass || fail "ctrlsim show lacks the new name"
check "loss lines after one loss" 1 "$(log_count "$lost_line")"
check "return lines after one return" 1 "$(log_count "$back_line")"

# ---- The driver fails for a while.
"$ctrlsim" fault fail --count 25 >/dev/null
"$ctrlsim" event async 9 20 >/dev/null
expect_statuses "through failing driver calls" "16 17 18 13 14 19 20 "
check "loss lines after two losses" 2 "$(log_count "$lost_line")"
check "return lines after two returns" 2 "$(log_count "$back_line")"

# ---- A lowered poll interval acts at once, not after the pause of the old one.
for long in 3600 2147483647; do
  set_private $B.8.0 i "$long" >/dev/null
  sleep 2  # the thread is in the long pause now
  "$ctrlsim" event async 9 21 >/dev/null
  before=$(statuses)
  set_private $B.8.0 i 1 >/dev/null
  expect_statuses "the interval lowered from $long" "${before}21 "
done

# ---- Host drives removed and created by another program show.
"$ctrlsim" dump >"$work/full.txt"
awk '/^\[host 0 2\]/ {skip = 1; next} /^\[/ {skip = 0} !skip' "$work/full.txt" >"$work/less.txt"
check "host drive 2 before" 3 "$(get $B.3.1.1.1.3)"
"$ctrlsim" load "$work/less.txt" >/dev/null || fail "ctrlsim load without host drive 2"
wait_until "[[ \$(get $B.3.1.1.1.3) == *'No Such Instance'* ]]" 30 && pass || fail "host drive 2 still shows"
"$ctrlsim" load "$work/full.txt" >/dev/null || fail "ctrlsim load with host drive 2"
wait_until "[ \"\$(get $B.3.1.1.1.3)\" == 3 ]" 30 && pass || fail "host drive 2 does not show again"

echo "$passes passed, $failures failed"
((failures == 0))
