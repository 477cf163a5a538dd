#!/usr/bin/env bash
# brimlet+'s enclosure and raw command dialogs under Xvfb, on a machine with a SAF-TE
# enclosure and an enclosure-services device: a double click on the enclosure opens Enclosure
# Status, its popup's SEP: Configure Slots opens Configure Slots, and Ctrl with the left Shift
# and F9 opens Execute Command (the program runs with /UloDebug). Screenshots of the three.
# Usage: enclosure_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

# close_dialog TITLE-REGEX ID: Esc, else the dialog's Cancel button at its bottom right.
close_dialog() {
  xdotool windowfocus --sync "$2" 2>/dev/null
  xdotool key Escape
  wait_no_window "$1" 10 && return 0
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$2" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww - 50)) $((wy + wh - 22)) click 1
  wait_no_window "$1" 30
}

sample=ses options=/UloDebug start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560

enclosure=$(wait_picture "$res/bitmap136.png" "$artefacts/enclosures_phys.png" 30 | head -1)
[ -n "$enclosure" ] && pass || fail "no enclosure picture on the screen"

if [ -n "$enclosure" ]; then
  ex=$((${enclosure%,*} + 16)); ey=$((${enclosure#*,} + 16))
  xdotool mousemove --sync "$ex" "$ey" click --repeat 2 --delay 60 1
  if status=$(wait_window '^Enclosure Status$' 30); then
    pass
    sleep 0.5
    "$bin/guishot" "$artefacts/enclosure_status.png" || fail "no screenshot"
    close_dialog '^Enclosure Status$' "$status" && pass || fail "Enclosure Status did not close"
  else
    fail "a double click on the enclosure opened no Enclosure Status"
  fi

  popup_at "$ex" "$ey" || fail "a right click on the enclosure opened no popup"
  # The popup's only enabled entry here: SEP: Configure Slots.
  xdotool key Down Return
  if slots=$(wait_window '^Configure Slots$' 30); then
    pass
    sleep 0.5
    "$bin/guishot" "$artefacts/sep_slots.png" || fail "no screenshot"
    close_dialog '^Configure Slots$' "$slots" && pass || fail "Configure Slots did not close"
  else
    fail "SEP: Configure Slots opened no dialog"
  fi

  xdotool mousemove --sync "$ex" "$ey" click 1
  sleep 0.3
  xdotool key ctrl+shift+F9
  if exec_cmd=$(wait_window '^Execute Command$' 30); then
    pass
    sleep 0.5
    "$bin/guishot" "$artefacts/exec_cmd.png" || fail "no screenshot"
    close_dialog '^Execute Command$' "$exec_cmd" && pass || fail "Execute Command did not close"
  else
    fail "Ctrl+Shift+F9 opened no Execute Command"
  fi
fi

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --delay 80 alt+f x
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "brimlet+ did not end"; else wait "$pid" && pass || fail "brimlet+ ended badly"; fi
pid=""

echo "brimlet+ enclosure dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
