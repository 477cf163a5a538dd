#!/usr/bin/env bash
# kestrin through snmphost with net-snmp's own tools on the simulated `default` machine
# (virtual clock, TZ=UTC, two service-9 events without time words):
#   v1 and v2c walks of the view against default.walk; GETs of single cells; SETs and their
#   refusals; v1 and v2c trap sinks with snmptrapd; the MIB module loaded into the tools;
#   snmphost refusing machines kestrin does not start on.
# With --regenerate the walk is written to default.walk instead of compared with it.
# Every wait has a deadline; every process started here is stopped by its own id on exit.
set -u
snmphost=${1:?usage: kestrin_snmp_test.sh SNMPHOST CTRLSIM SOURCE_DIR [--regenerate]}
ctrlsim=${2:?usage: kestrin_snmp_test.sh SNMPHOST CTRLSIM SOURCE_DIR [--regenerate]}
source_dir=${3:?usage: kestrin_snmp_test.sh SNMPHOST CTRLSIM SOURCE_DIR [--regenerate]}
regenerate=${4:-}
golden="$source_dir/tests/e2e/kestrin/default.walk"
mibs="$source_dir/snmpagent/mibs"
B=.1.3.6.1.4.1.54321.2.121.1.1
VIEW=.1.3.6.1.4.1.54321.2.121.1

source "$source_dir/tests/e2e/kestrin/kestrin_lib.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" clock virtual 1000000000 >/dev/null
"$ctrlsim" event async 9 16 --no-time >/dev/null
"$ctrlsim" event async 9 5 --no-time >/dev/null
start_sink v1 $'V1 %N %w %q %#T :: %V|%v\n'
v1_port=$sink_port
start_sink v2 $'V2 :: %V|%v\n'
v2_port=$sink_port
cat >"$RAIDSUITE_ROOT/snmphost.conf" <<CONF
listen 127.0.0.1:0
community public read-only
community private read-write
trap-sink 127.0.0.1:$v1_port v1 public
trap-sink 127.0.0.1:$v2_port v2c public
CONF
chmod 600 "$RAIDSUITE_ROOT/snmphost.conf"
host_start=$(date +%s%N)
start_host

# ---- The walks: v1 and v2c give the same names and values, those of the golden walk.
# (The tools' own end line differs by version: v1 "End of MIB", v2c "No more variables".)
walk() { snmpwalk "$@" 2>&1 | grep -v -e '^End of MIB$' -e 'No more variables left in this MIB View'; }
walk -v1 -c public -On -t 5 -r 1 "127.0.0.1:$port" "$VIEW" >"$work/v1.walk"
walk -v2c -c public -On -t 5 -r 1 "127.0.0.1:$port" "$VIEW" >"$work/v2c.walk"
if [ "$regenerate" == "--regenerate" ]; then
  cp "$work/v2c.walk" "$golden"
  echo "wrote $golden ($(wc -l <"$golden") lines)"
fi
if diff -u "$golden" "$work/v1.walk" >"$work/v1.diff"; then pass; else fail "v1 walk differs"; head -40 "$work/v1.diff"; fi
if diff -u "$golden" "$work/v2c.walk" >"$work/v2c.diff"; then pass; else fail "v2c walk differs"; head -40 "$work/v2c.diff"; fi

# ---- Single cells.
check "controller name" '"RS6120"' "$(get $B.1.1.2.1)"
check "serial number" '"00010000"' "$(get $B.1.1.8.1)"
check "cache mode" 2 "$(get $B.1.1.15.1)"
check "host drive name" '"HD0"' "$(get $B.3.1.2.1.1)"
check "host drive base link" "$B.4.1.1.1.2" "$(get $B.3.1.8.1.1)"
check "array level" 4 "$(get $B.4.1.3.1.2)"
check "poll interval" 10 "$(get $B.8.0)"

# ---- SETs.
set_private $B.8.0 i 5 >/dev/null
check "poll interval after a SET" 5 "$(get $B.8.0)"
out=$(set_private $B.8.0 i -1)
[[ $out == *wrongValue* ]] && pass || fail "a negative poll interval: $out"
out=$(snmpset -v1 -c private -On -t 5 -r 1 "127.0.0.1:$port" $B.8.0 i -1 2>&1)
[[ $out == *badValue* ]] && pass || fail "a negative poll interval over v1: $out"
check "poll interval after refused SETs" 5 "$(get $B.8.0)"
set_private $B.3.1.2.1.1 s ABCDEFGHIJ >/dev/null
check "a ten-character name" '"ABCDEFGH"' "$(get $B.3.1.2.1.1)"
wait_until "\"\$ctrlsim\" show | grep -q 'host 0  on drive 1  \"ABCDEFGH\"'" 10 && pass || fail "ctrlsim show lacks the new name"
out=$(set_private $B.8.0 i 7 $B.1.1.1.1 i 2)
[[ $out == *notWritable* && $out == *"Failed object: $B.1.1.1.1"* ]] && pass || fail "a read-only second binding: $out"
check "poll interval after a refused pair" 5 "$(get $B.8.0)"
out=$(snmpset -v2c -c private -M "$mibs/base:$mibs" -m KESTRIN-MIB -t 5 -r 1 "127.0.0.1:$port" KESTRIN-MIB::ctrlReadCount.1 = 5 2>&1)
[[ $out == *Counter32* ]] && pass || fail "a Counter32 SET of controller column 21: $out"
check "controller column 21 after a SET" 0 "$(get $B.1.1.21.1)"
"$ctrlsim" fault firmware-status 0x10010003 6 >/dev/null
out=$(set_private $B.3.1.2.1.1 s NEWNAME)
[[ $out == *commitFailed* && $out == *"Failed object: $B.3.1.2.1.1"* ]] && pass || fail "a refused rename: $out"
check "the name after a refused rename" '"ABCDEFGH"' "$(get $B.3.1.2.1.1)"
# All bindings or none: a rate index the library cannot write is refused in the check, and
# a write the firmware refuses takes back the bindings written before it.
out=$(set_private $B.8.0 i 33 $B.3.1.2.1.1 s PARTIAL $B.7.1.17.1.1.1.1 i 15)
[[ $out == *wrongValue* && $out == *"Failed object: $B.7.1.17.1.1.1.1"* ]] && pass || fail "an unlisted rate: $out"
check "poll interval after an unlisted rate" 5 "$(get $B.8.0)"
check "the name after an unlisted rate" '"ABCDEFGH"' "$(get $B.3.1.2.1.1)"
"$ctrlsim" fault firmware-status 0x20000002 6 >/dev/null
out=$(set_private $B.8.0 i 33 $B.3.1.2.1.1 s PARTIAL $B.7.1.18.1.1.1.1 i 0)
[[ $out == *commitFailed* && $out == *"Failed object: $B.7.1.18.1.1.1.1"* ]] && pass || fail "a refused device write: $out"
check "poll interval after a refused device write" 5 "$(get $B.8.0)"
check "the name after a refused device write" '"ABCDEFGH"' "$(get $B.3.1.2.1.1)"
check "disconnect after a refused device write" 1 "$(get $B.7.1.18.1.1.1.1)"
# A device setter keeps the rate the disk is set to.
rate_before=$("$ctrlsim" dump | sed -n '/^\[device 0 0 0\]/,/^\[/s/^sync_rate = //p')
set_private $B.7.1.18.1.1.1.1 i 0 >/dev/null
check "disconnect after a SET" 0 "$(get $B.7.1.18.1.1.1.1)"
check "the rate after a disconnect SET" "$rate_before" "$("$ctrlsim" dump | sed -n '/^\[device 0 0 0\]/,/^\[/s/^sync_rate = //p')"
[ -n "$rate_before" ] && [ "$rate_before" != 0 ] && pass || fail "no rate of disk 0 0 0 in the dump"
# A GET of a column that does not exist, and of a row that does not: v2c tells them apart.
[[ $(get $B.1.1.99.1) == *"No Such Object"* ]] && pass || fail "a missing column: $(get $B.1.1.99.1)"
[[ $(get $B.1.1.2.9) == *"No Such Instance"* ]] && pass || fail "a missing row: $(get $B.1.1.2.9)"
[[ $(get $B.8.1) == *"No Such Instance"* ]] && pass || fail "the scalar with a wrong instance: $(get $B.8.1)"
for name in $B.1.1.99.1 $B.1.1.2.9; do
  out=$(snmpget -v1 -c public -On -t 5 -r 1 "127.0.0.1:$port" "$name" 2>&1)
  [[ $out == *noSuchName* ]] && pass || fail "v1 GET of $name: $out"
done
out=$(snmpset -v2c -c public -On -t 2 -r 0 "127.0.0.1:$port" $B.8.0 i 9 2>&1)
[[ $? -ne 0 || $out != *"INTEGER: 9"* ]] && pass || fail "the read-only community wrote: $out"
check "poll interval after the read-only community" 5 "$(get $B.8.0)"

# ---- The module: every name of the walk is one of its objects, with its type.
walk -v2c -c public -M "$mibs/base:$mibs" -m KESTRIN-MIB -t 5 -r 1 "127.0.0.1:$port" "$VIEW" >"$work/module.walk"
check "names the module does not give" 0 "$(grep -vc '^KESTRIN-MIB::' "$work/module.walk")"
check "values of the wrong type" 0 "$(grep -c 'Wrong Type' "$work/module.walk")"
check "module walk length" "$(wc -l <"$golden")" "$(wc -l <"$work/module.walk")"
# Code columns read as names: an enumeration of its own and a textual convention.
names=$(snmpget -v2c -c public -M "$mibs/base:$mibs" -m KESTRIN-MIB -t 5 -r 1 "127.0.0.1:$port" \
  KESTRIN-MIB::hostType.1.1 KESTRIN-MIB::arrayLevel.1.2 KESTRIN-MIB::ctrlCacheMode.1 KESTRIN-MIB::hostHasNext.1.1 2>&1)
for cell in "hostType.1.1 = INTEGER: arrayDrive(4)" "arrayLevel.1.2 = INTEGER: raid5(4)" \
            "ctrlCacheMode.1 = INTEGER: onWithDelayedWrite(2)" "hostHasNext.1.1 = INTEGER: no(0)"; do
  [[ $names == *"KESTRIN-MIB::$cell"* ]] && pass || fail "not read as a name: $cell in [$names]"
done
grep -q "^KESTRIN-MIB::arrayState\.1\.2 = INTEGER: [a-zA-Z]*([0-9]*)$" "$work/module.walk" && pass \
  || fail "the module walk's array state is no name: $(grep arrayState "$work/module.walk")"
# The README's walk as written (on this host's port), from the source tree, with the tools'
# own default MIB settings: names, and not a line on standard error.
readme_walk=$(grep -m1 '^snmpwalk .*KESTRIN-MIB' "$source_dir/README.md")
[ -n "$readme_walk" ] && pass || fail "no snmpwalk line in the README"
read -r -a readme_argv <<<"${readme_walk//127.0.0.1:1161/127.0.0.1:$port}"
(cd "$source_dir" && env -u MIBS -u MIBDIRS "${readme_argv[@]}" >"$work/readme.out" 2>"$work/readme.err")
check "the README's walk: its exit code" 0 "$?"
check "the README's walk: its standard error" "" "$(cat "$work/readme.err")"
grep -q "^KESTRIN-MIB::hostType\.1\.1 = INTEGER: arrayDrive(4)$" "$work/readme.out" && pass \
  || fail "the README's walk: $(head -5 "$work/readme.out")"

# ---- Traps, polled every second. The two events of the history came first, at the start.
set_private $B.8.0 i 1 >/dev/null
trap_lines() { cat "$work/v1.log" "$work/v2.log" 2>/dev/null | grep -c '^V[12] '; }
expect_traps() {  # COUNT: waits until both sinks hold that many traps
  wait_until "[ \$(trap_lines) -ge $(($1 * 2)) ]" 20 || fail "only $(trap_lines) trap lines of $(($1 * 2))"
}
expect_traps 2
"$ctrlsim" event driver 3 >/dev/null
expect_traps 3
"$ctrlsim" event async 5 2 >/dev/null
expect_traps 4
"$ctrlsim" event text 0 "Disk fault" --no-time >/dev/null
expect_traps 5
"$ctrlsim" event async 9 16 --no-time >/dev/null
"$ctrlsim" event async 9 16 --age 5 >/dev/null
expect_traps 7
mapfile -t v1 < <(grep '^V1 ' "$work/v1.log" | tail -n +3)
mapfile -t v2 < <(grep '^V2 ' "$work/v2.log" | tail -n +3)
v1_field() { echo "${v1[$1]}" | awk '{print $'"$2"'}'; }
check "v1 enterprise" "$B" "$(v1_field 0 2)"
check "v1 generic" 6 "$(v1_field 0 3)"
check "v1 specific of a driver event" .1 "$(v1_field 0 4)"
[[ ${v1[0]} != *" = "* ]] && pass || fail "a driver event with bindings: ${v1[0]}"
[[ ${v1[1]} != *" = "* ]] && pass || fail "a service 5 event with bindings: ${v1[1]}"
check "v1 specific of a service 5 event" .2 "$(v1_field 1 4)"
check "v1 specific of an error text" .102 "$(v1_field 2 4)"
[[ ${v1[2]} == *"$B.10.1 = INTEGER: 0"*"$B.10.2 = INTEGER: 0"*"$B.10.3 = INTEGER: "*"$B.10.4 = STRING: \"Adapter 0, Disk fault\""* ]] \
  && pass || fail "the bindings of a text event: ${v1[2]}"
check "v1 specific of service 9 status 16" .100 "$(v1_field 3 4)"
for i in 0 1 2 3; do
  want=$(case $i in 0) echo 1 ;; 1) echo 2 ;; 2) echo 102 ;; 3) echo 100 ;; esac)
  [[ ${v2[$i]} == *".1.3.6.1.6.3.1.1.4.1.0 = OID: $B.0.$want"* ]] && pass || fail "v2c notification $i: ${v2[$i]}"
done
[[ ${v2[2]} == *"$B.10.4 = STRING: \"Adapter 0, Disk fault\""* ]] && pass || fail "v2c bindings: ${v2[2]}"
# Time stamps in hundredths: without time words the host's uptime, 5 seconds older 500 less.
stamp() { echo "${v2[$1]}" | sed -n 's/.*Timeticks: (\([0-9]*\)).*/\1/p'; }
uptime=$(( ($(date +%s%N) - host_start) / 10000000 ))
s2=$(stamp 2)
if ((s2 > 0 && s2 <= uptime)); then pass; else fail "uptime stamp $s2 beyond the uptime $uptime"; fi
# The second trap is read after the first was handed over, and ages count whole seconds:
# that time and up to one second of rounding come off the 500. A handover can take seconds on
# a loaded machine under the sanitizers; an age that is not counted leaves nothing (or less).
d=$(( $(stamp 3) - $(stamp 4) ))
if ((d >= 100 && d <= 600)); then pass; else fail "5 seconds of age took $d hundredths off"; fi

kill "$host_pid"
wait_until "! kill -0 $host_pid 2>/dev/null" 10 && pass || fail "snmphost did not stop"
grep -q "traps sent 14" "$work/host.log" && pass || fail "traps sent: $(tail -1 "$work/host.log")"

# ---- Machines kestrin does not start on: snmphost ends with 1.
for sample in scan_fw25 none; do
  "$ctrlsim" init --sample "$sample" --force >/dev/null
  timeout 20 "$snmphost" --port 0 >"$work/$sample.log" 2>&1
  check "snmphost on $sample" 1 "$?"
done

echo "$passes passed, $failures failed"
((failures == 0))
