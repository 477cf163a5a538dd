#!/usr/bin/env bash
# brimlet+ under Xvfb with all five windows reopened from the profile on the default machine;
# then Expand Array on the RAID-5 array of the logical window opens the Expand Drive dialog,
# which Esc closes without a change.
# Usage: expand_dialog_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1270,1000 \
  ContrWindowPos=0,1,-1,-1,-1,-1,0,0,410,330 EventWindowPos=0,1,-1,-1,-1,-1,410,0,820,330 \
  StatWindowPos=0,1,-1,-1,-1,-1,820,0,1240,330 PhysWindowPos=0,1,-1,-1,-1,-1,0,340,560,930 \
  LogWindowPos=0,1,-1,-1,-1,-1,560,340,1240,930
wait_picture "$res/bitmap114.png" "$artefacts/five_windows.png" 30 >/dev/null
array=$(wait_picture "$res/bitmap123.png" "$artefacts/five_windows.png" 30 | head -1)
[ -n "$array" ] && pass || fail "no ready array picture in the logical window"
[ -n "$(find "$res/bitmap114.png" "$artefacts/five_windows.png")" ] && pass || fail "no disk picture in the physical window"

if [ -n "$array" ]; then
  ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
  click_settled "$ax" "$ay"
  xdotool key --delay 120 alt+c a e
  dialog=$(wait_window '^Expand Drive$' 30) && pass || fail "Expand Array opened no Expand Drive dialog"
  if [ -n "$dialog" ]; then
    wait_picture "$res/bitmap114.png" "$artefacts/expand_drive_dialog.png" 30 >/dev/null && pass || fail "no free disk listed"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Escape
    wait_no_window '^Expand Drive$' 30 && pass || fail "Esc did not close the dialog"
  fi
fi

exit_by_file_menu
echo "brimlet+ expand dialog test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
