#!/usr/bin/env bash
# Drives brimlet's controller screens on the default simulated machine in tmux: Controller
# Settings with the cache switched off and written and the cursor passing into the channel
# lines, Firmware Update from a folder with an older image (refused) and a newer one
# (downloaded), Save Information against the -SAVEINFO report, View Events with the
# details, the save and the clear, and View Hard Disk Info with the details of a disk; then
# the fault bus screens on `faultbus`, the cluster settings and the removed BIOS question on
# `cluster`, and the enclosures without processor on `enclosures`.
# Every wait has a deadline; the tmux server is killed on every exit.
set -u
prog=${1:?usage: brimlet_ctrl_screens_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
ctrlsim=${2:?usage: brimlet_ctrl_screens_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
writer=${3:?usage: brimlet_ctrl_screens_tmux_test.sh BRIMLET CTRLSIM FW_IMAGE_WRITER}
sock="raidsuite-brimlet-ctrl-$$-$RANDOM"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_machine_tmux.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$ctrlsim" event clear >/dev/null || fail "ctrlsim event clear"
start

# Controller Settings: Cache Off written after the question.
step "configure controller" " Configure Controller " c
step "controller settings" "Cache \.+ \(On\)" Enter
wait_for "Chn\. SCSI-A: Termination" 2 && pass || fail "channel lines"
step "cache value menu" "Off" Enter
step "Off" "Cache \.+ \(Off\)" Up Enter
step "leave" "Do you want to save the changes \? \(Y/N\)" Escape
step "yes" " Configure Controller " y
"$ctrlsim" dump 2>/dev/null | grep -q "cache_on = 0" && pass || fail "cache_on = 0 not in the dump"

# Down passes from the eleven fixed lines into the channel lines: the first channel's
# (firmware number 1, SCSI-B) termination gets its value menu.
step "controller settings again" "Cache \.+ \(Off\)" Enter
for _ in 1 2 3 4 5 6 7 8 9 10 11; do tm send-keys -t b Down; done
step "termination value" "Chn\. SCSI-B: Termination \.+ \(On\)" Enter Up Enter
step "leave without saving" "Do you want to save the changes \? \(Y/N\)" Escape
step "no" " Configure Controller " n

# Firmware Update: an older build is refused, the newer one is offered.
mkdir -p "$work/fw"
"$writer" "$work/fw/rs6120.old" 0x00200105 || fail "image writer"
step "firmware update" "Path: " f
step "the folder" " Select Firmware File " C-y "$work/fw" Enter
wait_for "rs6120\.old .* Firmware" 2 && pass || fail "the image row"
step "older build" "Firmware downgrade not allowed" Enter
step "back" " Configure Controller " Space
rm -f "$work/fw/rs6120.old"
"$writer" "$work/fw/rs6120.bin" 0x00220105 || fail "image writer"
step "firmware update again" "Path: " f
step "the folder again" "rs6120\.bin .* Firmware" C-y "$work/fw" Enter
"$ctrlsim" journal --clear >/dev/null 2>&1
step "newer build" "Do you really want to update the Firmware \? \(Y/N\)" Enter
step "download" "Please reboot the computer to activate the new firmware" y
step "back again" " Configure Controller " Space
# Firmware x.33 holds the whole controller with the newer maintenance request.
journal_has() { "$ctrlsim" journal 2>/dev/null | grep -qE -- "$1"; }
holds "no maintenance request 0x72 in the journal" journal_has "sub-opcode 0x0*72 "
step "leave configure controller" "Configure Physical Devices" Escape

# Save Information: the report in a list, then raidsave.txt; the second time M3027.
step "save information" " View Information " s
step "leave the list" "Do you want to save the information file" Escape
step "yes" "File: " y
step "default name" "Configure Physical Devices" Enter
holds "raidsave.txt not written" test -s "$work/raidsave.txt"
step "save information again" " View Information " s
step "leave the list again" "Do you want to save the information file" Escape
step "yes again" "File: " y
step "existing file" "The file already exists" Enter
step "keep it" "Configure Physical Devices" n

# View Events: the empty buffer, then a text event with its details, saved and cleared.
step "view events" "no events since last boot up" e
step "leave events" "Configure Physical Devices" Escape
"$ctrlsim" event text 1 "Fan 1 failed, 100% sure" >/dev/null || fail "ctrlsim event text"
step "view events again" "100% sure" e
step "details" "Severity: warning" Enter
step "close details" " Controller Events " Space
step "save" "File: " F2
step "raidevent.log" "no events since last boot up" Enter
holds "event log heading" grep -qs "Varno RAID Controller event log" "$work/raidevent.log"
holds "event line in the file" grep -qs "Fan 1 failed, 100% sure" "$work/raidevent.log"
"$ctrlsim" event text 2 "second event" >/dev/null || fail "ctrlsim event text"
step "leave events" "Configure Physical Devices" Escape
step "view events third" "second event" e
step "save again" "File: " F2
step "appended" "no events since last boot up" Enter
# The count once the second line is there: a heading written with it would be missed before.
holds "second line" grep -qs "second event" "$work/raidevent.log"
[ "$(grep -c "Varno RAID Controller event log" "$work/raidevent.log")" = 1 ] && pass || fail "a second heading"
step "leave events again" "Configure Physical Devices" Escape

# View Hard Disk Info: a row per disk, the details of the first end with the counts.
step "hard disk info" " Hard Disk Information " d
rows=$(tm capture-pane -p -t b | grep -c "RAIDSIM")
[ "$rows" -ge 5 ] && pass || fail "disk rows: $rows"
step "details" " Hard disk Information " Enter
step "the end of the details" "Reassigns \.+: " Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
wait_for "Retries \.+: " 2 && pass || fail "retries line"
step "back" " Hard Disk Information " Escape
step "leave" "Configure Physical Devices" Escape
quit

# The saved report is the -SAVEINFO report but for the date.
(cd "$work" && env RAIDSUITE_ROOT="$RAIDSUITE_ROOT" "$prog" -SAVEINFO:cmdline.txt >/dev/null 2>&1)
if [ -s "$work/cmdline.txt" ]; then
  if diff <(grep -v "20[0-9][0-9]" "$work/raidsave.txt") <(grep -v "20[0-9][0-9]" "$work/cmdline.txt") >/dev/null; then
    pass
  else
    fail "raidsave.txt differs from the -SAVEINFO report"
    diff <(grep -v "20[0-9][0-9]" "$work/raidsave.txt") <(grep -v "20[0-9][0-9]" "$work/cmdline.txt") | head -20
  fi
else
  fail "no -SAVEINFO report"
fi

# On `faultbus`: the notice, the settings, the states with F4 for ids 8 to 15, an LED test.
"$ctrlsim" init --force --sample faultbus >/dev/null || fail "ctrlsim init faultbus"
start
step "configure controller (fault bus)" " Configure Controller " c
step "fault bus" "Fault Bus compatible disk system" i
step "the menu" " Intelligent Fault Bus " Space
step "settings" "Fault Bus Chn\. SCSI-A" c
step "leave the settings" " Intelligent Fault Bus " Escape
step "states" "ID0  ID1  ID2" v
wait_for "SCSI-A   Enabled       4     NA" 2 && pass || fail "the swap count modulo 100000"
step "more ids" "ID8  ID9  ID10" F4
step "back to 0 to 7" "ID0  ID1  ID2" F4
step "leave the states" " Intelligent Fault Bus " Escape
"$ctrlsim" journal --clear >/dev/null 2>&1
step "LED tests" " Choose Test " p
tm send-keys -t b s
deadline=$((SECONDS + 10))
until "$ctrlsim" journal 2>/dev/null | grep -qE "sub-opcode 0x0*51 " || ((SECONDS >= deadline)); do sleep 0.05; done
"$ctrlsim" journal 2>/dev/null | grep -qE "sub-opcode 0x0*51 " && pass || fail "no LED test in the journal"
step "leave the tests" " Intelligent Fault Bus " Escape
step "leave the fault bus" " Configure Controller " Escape
step "leave configure controller (fault bus)" "Configure Physical Devices" Escape
quit

# On `cluster`: saved cluster settings give M4037; with -ULOADMIN Clear Log Buffer asks.
"$ctrlsim" init --force --sample cluster >/dev/null || fail "ctrlsim init cluster"
start -ULOADMIN
step "configure controller (cluster)" " Configure Controller " c
step "cluster settings" " Cluster Channels " l
step "value menu" "Disabled" Enter
step "enabled" "Enabled\)" Down Enter
step "leave" "Do you want to save the changes \? \(Y/N\)" Escape
step "yes" "The changes will take effect after reboot" y
step "back" " Configure Controller " Space
step "clear log buffer" "Do you really want to clear the log buffer" e
step "no" " Configure Controller " n
# Its settings were written with the BIOS enabled: Removed asks first.
step "controller settings (cluster)" "BIOS \.+ \(Enabled\)" c
step "BIOS value menu" "Removed" Down Down Enter
step "Removed" "A removed BIOS can no more be loaded at boot time" Down Down Enter
step "no" "BIOS \.+ \(Enabled\)" n
step "leave the settings (cluster)" " Configure Controller " Escape
step "leave configure controller (cluster)" "Configure Physical Devices" Escape
quit

# On `enclosures`: both enclosures without processor listed, F4 on the one not configured,
# then a disk for its first slot, saved after the question.
"$ctrlsim" init --force --sample enclosures >/dev/null || fail "ctrlsim init enclosures"
start
step "configure controller (enclosures)" " Configure Controller " c
step "enclosure list" " Select Enclosure " n
wait_for " 0 +Not Configured" 2 && pass || fail "the enclosure not configured"
wait_for " 1   RAIDSIM +SHELF B +Configured" 2 && pass || fail "the configured enclosure"
step "F4 on the first" "You must configure the enclosure first" F4
step "back to the list" " Select Enclosure " Space
step "its slots" " Enclosure Slots " Enter
step "a disk for slot 0" " Select Disk " Enter
step "the first candidate" "   0   SCSI-B 0   0 " Enter
step "leave the slots" "Do you want to save the current configuration \? \(Y/N\)" Escape
step "yes" " 0 +Configured" y
"$ctrlsim" dump 2>/dev/null | grep -q "^entries = 0:0:0$" && pass || fail "slot 0 not saved"
step "leave the list" " Configure Controller " Escape
step "leave configure controller (enclosures)" "Configure Physical Devices" Escape
quit

echo "passed: $passes, failed: $failures"
((failures == 0))
