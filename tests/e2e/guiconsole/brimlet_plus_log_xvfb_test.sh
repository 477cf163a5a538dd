#!/usr/bin/env bash
# brimlet+'s logical configuration window under Xvfb: it reopens from the profile with the
# default machine's drive tree, F5 shows a drive another process added, a click frames the
# array drive, double clicks open its and a host drive's information dialogs, a right click on
# a host drive opens the Host Drive popup.
# Usage: brimlet_plus_log_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
# find PICTURE SHOT: the first x,y where the picture lies on the screenshot.
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

# open_and_close TITLE X Y SHOT: a double click at X,Y opens the dialog, which Esc closes.
open_and_close() {
  xdotool mousemove --sync "$2" "$3" click --repeat 2 --delay 60 1
  local dialog
  dialog=$(wait_window "^$1\$" 30) && pass || { fail "a double click opened no $1 dialog"; return; }
  shoot "$artefacts/$4"
  on_screen "$dialog" "$1"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Escape
  wait_no_window "^$1\$" 30 && pass || fail "Esc did not close $1"
}

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1240,1000 LogWindowPos=0,1,-1,-1,-1,-1,0,0,1200,900

wait_picture "$res/bitmap124.png" "$artefacts/log_open.png" 30 >/dev/null
array=$(find "$res/bitmap123.png" "$artefacts/log_open.png")
host=$(find "$res/bitmap122.png" "$artefacts/log_open.png")
[ -n "$array" ] && pass || fail "the window did not reopen from the profile (no ready array picture)"
[ -n "$host" ] && pass || fail "no host drive picture on the screen"
[ -n "$(find "$res/bitmap132.png" "$artefacts/log_open.png")" ] && pass || fail "no New Host Drive picture"
[ -n "$(find "$res/bitmap130.png" "$artefacts/log_open.png")" ] && pass || fail "no hot fix drive picture"
[ -n "$(find "$res/bitmap124.png" "$artefacts/log_open.png")" ] && pass || fail "no RAID-1 picture"

# Another process loads a machine with one host drive more; F5, typed before any click, shows it.
hosts_before=$("$bin/guishot" --find "$res/bitmap122.png" "$artefacts/log_open.png" 2>/dev/null | wc -l)
"$bin/ctrlsim" dump | awk '/^\[array 0 1\]/ { print "[logical 0 9]\nkind = disk\ndisks = 0:4\nname = \"LD_009\"\n" }
  /^\[message 0\]/ && !added { print "[host 0 3]\nbase = 9\nname = \"HD3\"\nsize = 0\nstart = 0\npartition = 0x07\n"; added = 1 }
  { print }' >"$work/more_drives.txt"
"$bin/ctrlsim" load "$work/more_drives.txt" >/dev/null && pass || fail "ctrlsim load of the changed machine"
xdotool key F5
hosts_after=$(wait_picture_count "$res/bitmap122.png" "$artefacts/log_f5_new_drive.png" $((hosts_before + 1)) 30) && pass ||
  fail "F5 did not show the new host drive ($hosts_before -> $hosts_after)"

if [ -n "$array" ]; then
  ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
  click_settled "$ax" "$ay"
  wait_picture "$res/bitmap123.png" "$artefacts/log_selected.png" 30 | grep -qx "${array}" && pass || fail "the framed array picture is not whole"
  open_and_close "RAID4/5/10 Drive Info" "$ax" "$ay" log_array_info.png
fi

if [ -n "$host" ]; then
  hx=$((${host%,*} + 16)); hy=$((${host#*,} + 16))
  open_and_close "Host Drive Info" "$hx" "$hy" log_host_info.png
  popup_at "$hx" "$hy" && pass || fail "a right click on a host drive opened no popup"
  "$bin/guishot" "$artefacts/log_host_popup.png" || fail "no screenshot"
  close_popup || fail "Esc did not close the host drive's popup"
fi

exit_by_file_menu
grep -q '^LogWindowPos=' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "no LogWindowPos in the profile"
grep -q '^\[LogRefresh\]' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "no LogRefresh settings in the profile"

echo "brimlet+ logical window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
