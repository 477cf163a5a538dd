#!/usr/bin/env bash
# brimlet+'s logical configuration window under Xvfb while its controller leaves its port:
# taken off and put back, F5 opens it again and shows its drive tree without a box; taken off
# and left away, F5 says once, in words, that the controller does not answer and the window
# keeps the tree it showed; put back, the next F5 shows it read again.
# Usage: lost_controller_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
. "$here/../lib/controller_ports.sh"
lost_label=$'\tlabel\tThe controller does not answer.'
# The boxes said so far (the trace holds no file before the first).
boxes_said() { cat "$RAIDSUITE_GUI_TRACE" 2>/dev/null | grep -cF "$lost_label"; }
error_boxes() { cat "$RAIDSUITE_GUI_TRACE" 2>/dev/null | grep -cE $'\tlabel\t(Error 0x|Device Driver)'; }
# tree_shown SHOT NAME: the ready array and a host drive stand on the screenshot.
tree_shown() {
  [ -n "$("$bin/guishot" --find "$res/bitmap123.png" "$1" 2>/dev/null | head -1)" ] && pass ||
    fail "$2: no ready array drive on the screen"
  [ -n "$("$bin/guishot" --find "$res/bitmap122.png" "$1" 2>/dev/null | head -1)" ] && pass ||
    fail "$2: no host drive on the screen"
}

export RAIDSUITE_GUI_TRACE=$work/trace.txt
start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1240,1000 LogWindowPos=0,1,-1,-1,-1,-1,0,0,1200,900
wait_picture "$res/bitmap123.png" "$artefacts/lost_open.png" 30 >/dev/null && pass || fail "no drive tree at the start"

# Off its port and back: F5 reopens it.
remove_controller "$bin/ctrlsim" 0 && pass || fail "ctrlsim controller remove"
"$bin/ctrlsim" controller put 0 0 >/dev/null && pass || fail "ctrlsim controller put"
xdotool key F5
sleep 1  # F5 draws nothing new when all goes well: give a box the time to come
shoot "$artefacts/lost_returned_f5.png"
tree_shown "$artefacts/lost_returned_f5.png" "F5 after the controller came back"
[ "$(boxes_said)" = 0 ] && [ "$(error_boxes)" = 0 ] && pass || fail "a box after the controller came back"

# Off its port and left away: said once, the tree kept.
remove_controller "$bin/ctrlsim" 0 && pass || fail "ctrlsim controller remove"
xdotool key F5
said_once() { [ "$(boxes_said)" = 1 ]; }
wait_until 30 said_once && pass || fail "no \"The controller does not answer.\""
shoot "$artefacts/lost_away_box.png"
xdotool key Return
wait_settled_shot "$work/closed.png" 10 "$artefacts/lost_away_box.png" || echo "NOTE: the message box did not close"
cp "$work/closed.png" "$artefacts/lost_away_kept.png"
tree_shown "$artefacts/lost_away_kept.png" "the controller away"
xdotool key F5
sleep 1
[ "$(boxes_said)" = 1 ] && pass || fail "the loss was said again"

# Back on its port: the next F5 shows it read again.
"$bin/ctrlsim" controller put 0 0 >/dev/null && pass || fail "ctrlsim controller put"
xdotool key F5
sleep 1
shoot "$artefacts/lost_back.png"
tree_shown "$artefacts/lost_back.png" "F5 after the controller is back"
[ "$(boxes_said)" = 1 ] && [ "$(error_boxes)" = 0 ] && pass || fail "a box after the controller is back"

exit_by_file_menu
echo "brimlet+ lost controller test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
