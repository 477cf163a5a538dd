#!/usr/bin/env bash
# brimlet+'s enclosure and raw command dialogs under Xvfb, on a machine with a SAF-TE
# enclosure and an enclosure-services device: a double click on the enclosure opens Enclosure
# Status, its popup's SEP: Configure Slots opens Configure Slots, and Ctrl with the left Shift
# and F9 opens Execute Command (the program runs with /UloDebug). Screenshots of the three.
# Usage: enclosure_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

sample=ses options=/UloDebug start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560

enclosure=$(wait_picture "$res/bitmap136.png" "$artefacts/enclosures_phys.png" 30 | head -1)
[ -n "$enclosure" ] && pass || fail "no enclosure picture on the screen"

if [ -n "$enclosure" ]; then
  ex=$((${enclosure%,*} + 16)); ey=$((${enclosure#*,} + 16))
  xdotool mousemove --sync "$ex" "$ey" click --repeat 2 --delay 60 1
  if status=$(wait_window '^Enclosure Status$' 30); then
    pass
    shoot "$artefacts/enclosure_status.png"
    close_by_escape "$status" '^Enclosure Status$' && pass || fail "Enclosure Status did not close"
  else
    fail "a double click on the enclosure opened no Enclosure Status"
  fi

  popup_at "$ex" "$ey" || fail "a right click on the enclosure opened no popup"
  # The popup's only enabled entry here: SEP: Configure Slots.
  xdotool key Down Return
  if slots=$(wait_window '^Configure Slots$' 30); then
    pass
    shoot "$artefacts/sep_slots.png"
    close_by_escape "$slots" '^Configure Slots$' && pass || fail "Configure Slots did not close"
  else
    fail "SEP: Configure Slots opened no dialog"
  fi

  xdotool mousemove --sync "$ex" "$ey" click 1
  # The enclosure is still the selected node: the click changes nothing to wait for but the
  # screen settling.
  wait_settled_shot "$work/clicked.png" 10 || echo "NOTE: the screen did not settle after the click"
  xdotool key ctrl+shift+F9
  if exec_cmd=$(wait_window '^Execute Command$' 30); then
    pass
    shoot "$artefacts/exec_cmd.png"
    on_screen "$exec_cmd" "Execute Command"
    close_by_escape "$exec_cmd" '^Execute Command$' && pass || fail "Execute Command did not close"
  else
    fail "Ctrl+Shift+F9 opened no Execute Command"
  fi
fi

exit_by_file_menu

echo "brimlet+ enclosure dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
