#!/usr/bin/env bash
# brimlet+ under Xvfb with all five windows reopened from the profile on the default machine;
# then Expand Array on the RAID-5 array of the logical window opens the Expand Drive dialog,
# which Esc closes without a change.
# Usage: expand_dialog_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
artefacts=${1:?artefact directory}
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/res

if [ "${2:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  exec xvfb-run -a -n "${RAIDSUITE_XVFB_DISPLAY:-$((100 + $$ % 800))}" -s "-screen 0 1280x1024x24 -nolisten tcp" \
    "$0" "$artefacts" --inner
fi

. "$here/../lib/brimlet_plus_xvfb.sh"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1270,1000 \
  ContrWindowPos=0,1,-1,-1,-1,-1,0,0,410,330 EventWindowPos=0,1,-1,-1,-1,-1,410,0,820,330 \
  StatWindowPos=0,1,-1,-1,-1,-1,820,0,1240,330 PhysWindowPos=0,1,-1,-1,-1,-1,0,340,560,930 \
  LogWindowPos=0,1,-1,-1,-1,-1,560,340,1240,930
sleep 1
"$bin/guishot" "$artefacts/five_windows.png" || fail "no screenshot"
array=$(find "$res/bitmap123.png" "$artefacts/five_windows.png")
[ -n "$array" ] && pass || fail "no ready array picture in the logical window"
[ -n "$(find "$res/bitmap114.png" "$artefacts/five_windows.png")" ] && pass || fail "no disk picture in the physical window"

if [ -n "$array" ]; then
  ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
  xdotool mousemove --sync "$ax" "$ay" click 1
  sleep 0.5
  xdotool key --delay 120 alt+c a e
  dialog=$(wait_window '^Expand Drive$' 10) && pass || fail "Expand Array opened no Expand Drive dialog"
  if [ -n "$dialog" ]; then
    sleep 0.5
    "$bin/guishot" "$artefacts/expand_drive_dialog.png" || fail "no screenshot"
    [ -n "$(find "$res/bitmap114.png" "$artefacts/expand_drive_dialog.png")" ] && pass || fail "no free disk listed"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Escape
    wait_no_window '^Expand Drive$' 5 && pass || fail "Esc did not close the dialog"
  fi
fi

exit_by_file_menu
echo "brimlet+ expand dialog test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
