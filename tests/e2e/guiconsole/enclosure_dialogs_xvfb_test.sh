#!/usr/bin/env bash
# brimlet+'s enclosure and raw command dialogs under Xvfb, on a machine with a SAF-TE
# enclosure and an enclosure-services device: a double click on the enclosure opens Enclosure
# Status, its popup's SEP: Configure Slots opens Configure Slots, and Ctrl with the left Shift
# and F9 opens Execute Command (the program runs with /UloDebug). Screenshots of the three.
# Usage: enclosure_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
artefacts=${1:?artefact directory}
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/res

if [ "${2:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$artefacts" --inner
fi

. "$here/../lib/brimlet_plus_xvfb.sh"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

# close_dialog TITLE-REGEX ID: Esc, else the dialog's Cancel button at its bottom right.
close_dialog() {
  xdotool windowfocus --sync "$2" 2>/dev/null
  xdotool key Escape
  wait_no_window "$1" 3 && return 0
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$2" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww - 50)) $((wy + wh - 22)) click 1
  wait_no_window "$1" 10
}

sample=ses options=/UloDebug start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560

# The physical window may still be drawing on a loaded machine: look again for a while.
deadline=$((SECONDS + 20))
while :; do
  "$bin/guishot" "$artefacts/enclosures_phys.png" || fail "no screenshot"
  enclosure=$(find "$res/bitmap136.png" "$artefacts/enclosures_phys.png")
  [ -n "$enclosure" ] || ((SECONDS >= deadline)) && break
  sleep 0.5
done
[ -n "$enclosure" ] && pass || fail "no enclosure picture on the screen"

if [ -n "$enclosure" ]; then
  ex=$((${enclosure%,*} + 16)); ey=$((${enclosure#*,} + 16))
  xdotool mousemove --sync "$ex" "$ey" click --repeat 2 --delay 60 1
  if status=$(wait_window '^Enclosure Status$' 10); then
    pass
    sleep 0.5
    "$bin/guishot" "$artefacts/enclosure_status.png" || fail "no screenshot"
    close_dialog '^Enclosure Status$' "$status" && pass || fail "Enclosure Status did not close"
  else
    fail "a double click on the enclosure opened no Enclosure Status"
  fi

  xdotool mousemove --sync "$ex" "$ey" click 3
  sleep 0.7
  # The popup's only enabled entry here: SEP: Configure Slots.
  xdotool key Down Return
  if slots=$(wait_window '^Configure Slots$' 10); then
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
  if exec_cmd=$(wait_window '^Execute Command$' 10); then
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
deadline=$((SECONDS + 15))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "brimlet+ did not end"; else wait "$pid" && pass || fail "brimlet+ ended badly"; fi
pid=""

echo "brimlet+ enclosure dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
