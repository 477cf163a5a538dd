#!/usr/bin/env bash
# The logical window's drive name and hot fix dialogs under Xvfb: the host drive's popup
# opens Drive Name, where an eighth character cannot be typed and the seven typed reach
# the controller; the array drive's popup opens Hot Fix Pool Access and Add Hot Fix Drive. Each
# dialog is shot.
# Usage: brimlet_plus_log_array_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

# popup_dialog X Y KEYS TITLE SHOT: a right click at X,Y and the keys choosing the item open the
# dialog, which is shot; its window id goes to $dialog (empty when none opened).
popup_dialog() {
  popup_at "$1" "$2" || { dialog=""; fail "a right click opened no popup for $4"; return 1; }
  xdotool key --delay 80 $3
  dialog=$(wait_window "^$4\$" 30) || { dialog=""; fail "the popup opened no $4 dialog"; xdotool key Escape; return 1; }
  pass
  shoot "$artefacts/$5"
}

# close_with KEY TITLE ID: the key ends the dialog.
close_with() {
  xdotool windowfocus --sync "$3" 2>/dev/null
  xdotool key "$1"
  wait_no_window "^$2\$" 30 && pass || fail "$1 did not close $2"
}

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,640
wait_picture "$res/bitmap122.png" "$artefacts/log_array_open.png" 30 >/dev/null
array=$(find "$res/bitmap123.png" "$artefacts/log_array_open.png")
host=$(find "$res/bitmap122.png" "$artefacts/log_array_open.png")
[ -n "$array" ] && pass || fail "no ready array picture"
[ -n "$host" ] && pass || fail "no host drive picture"

if [ -n "$host" ]; then
  hx=$((${host%,*} + 16)); hy=$((${host#*,} + 16))
  if popup_dialog "$hx" "$hy" "Down Return" "Drive Name" drive_name_143.png; then
    name=$dialog
    xdotool windowfocus --sync "$name" 2>/dev/null
    xdotool key --delay 40 ctrl+a BackSpace
    xdotool type --delay 40 "BOOTDISK"
    shoot "$artefacts/drive_name_143_typed.png"
    close_with Return "Drive Name" "$name"
    renamed() { "$bin/ctrlsim" dump 2>/dev/null | grep -q '^name = "BOOTDIS"$'; }
    wait_until 15 renamed && pass || fail "the controller does not hold the seven characters typed"
  fi
fi

if [ -n "$array" ]; then
  ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
  # The arrows pass over greyed entries: on the ready array Drive Name, Parity Verify, Expand
  # Array, Add Hot Fix, Remove Hot Fix and Hot Fix Pool Access are enabled, in this order.
  popup_dialog "$ax" "$ay" "Down Down Down Down Down Down Return" "Hot Fix Pool Access" hot_fix_pool_145.png &&
    close_with Escape "Hot Fix Pool Access" "$dialog"
  popup_dialog "$ax" "$ay" "Down Down Down Down Return" "Add Hot Fix Drive" add_hot_fix_163.png &&
    close_with Escape "Add Hot Fix Drive" "$dialog"
fi

exit_by_file_menu
echo "brimlet+ drive name and hot fix dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
