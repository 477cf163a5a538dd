#!/usr/bin/env bash
# brimlet+'s lists sized for their longest line, under Xvfb on the machine with two enclosures
# without processor: Configure Enclosures (the controller's popup, Non-Intelligent Enclosures)
# with the line of the enclosure not configured, and Execute Command (Ctrl with the left Shift
# and F9; the program runs with /UloDebug) with 16 printable bytes in every line of its data
# buffer, typed into its edit. Screenshots of both, to be looked at.
# Usage: list_lines_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"

sample=enclosures options=/UloDebug start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560

ctrl=$(wait_picture "$res/bitmap111.png" "$artefacts/list_lines_phys.png" 30 | head -1)
[ -n "$ctrl" ] && pass || { fail "no controller picture on the screen"; exit 1; }
cx=$((${ctrl%,*} + 16)); cy=$((${ctrl#*,} + 16))

popup_at "$cx" "$cy" || fail "a right click on the controller opened no popup"
# The popup's last item: Non-Intelligent Enclosures.
xdotool key --delay 80 Up Return
if enclosures=$(wait_window '^Configure Enclosures$' 30); then
  pass
  shoot "$artefacts/configure_enclosures.png"
  close_by_escape "$enclosures" '^Configure Enclosures$' && pass || fail "Configure Enclosures did not close"
else
  fail "Non-Intelligent Enclosures opened no Configure Enclosures"
fi

xdotool mousemove --sync "$cx" "$cy" click 1
wait_settled_shot "$work/clicked.png" 10 || echo "NOTE: the screen did not settle after the click"
xdotool key ctrl+shift+F9
if exec_cmd=$(wait_window '^Execute Command$' 30); then
  pass
  shoot "$work/exec_opened.png"
  # From Host Drive, five tab stops on to the data list (the SCSI fields are disabled); its
  # first line chosen, then "57 *" (a 'W' in every byte) typed into the edit, and Tab on.
  xdotool key --delay 80 Tab Tab Tab Tab Tab Home Tab ctrl+a 5 7 space asterisk Tab
  shoot "$artefacts/exec_cmd_printable.png" "$work/exec_opened.png"
  close_by_escape "$exec_cmd" '^Execute Command$' && pass || fail "Execute Command did not close"
else
  fail "Ctrl+Shift+F9 opened no Execute Command"
fi

exit_by_file_menu

echo "brimlet+ list lines test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
