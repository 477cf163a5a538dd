#!/usr/bin/env bash
# brimlet+ under Xvfb with its logical, events and statistics windows open while controller 0
# leaves its port and comes back, and no key is pressed: the loss is said once, in words; after
# the return the events window catches up on the event raised meanwhile (the temporary log
# holds both), the chart's line rises with the reads of the returned controller, and the
# logical window still shows its tree.
# Usage: windows_return_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
. "$here/../lib/controller_ports.sh"
export RAIDSUITE_GUI_TRACE=$work/trace.txt
lost_label=$'\tlabel\tThe controller does not answer.'
boxes_said() { cat "$RAIDSUITE_GUI_TRACE" 2>/dev/null | grep -cF "$lost_label"; }
error_boxes() { cat "$RAIDSUITE_GUI_TRACE" 2>/dev/null | grep -cE $'\tlabel\t(Error 0x|Device Driver|Error detected)'; }
log_records() { echo $(($(stat -c %s "$work/tezevt.tmp" 2>/dev/null || echo 0) / 302)); }
# The chart's entry is drawn in a colour nothing else has (0x3A7B1C), width 2, in the chart and
# the legend: the top and the bottom of its pixels (the legend's short line lowest).
entry_box() {
  "$bin/guishot" "$1" 2>/dev/null || return 1
  "$bin/guishot" --colour 1C7B3A "$1" 2>/dev/null | sed -n 's/.*box [0-9]*,\([0-9]*\),[0-9]*,\([0-9]*\).*/\1 \2/p'
}
line_top() { entry_box "$1" | cut -d' ' -f1; }
legend_line() { entry_box "$1" | cut -d' ' -f2; }

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$bin/ctrlsim" event text 2 "before" >/dev/null || fail "ctrlsim event"
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=(Win. 9x/NT/2k)
Address=Local_Sys
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,1270,1000
LogWindowPos=0,1,-1,-1,-1,-1,0,0,620,470
StatWindowPos=0,1,-1,-1,-1,-1,620,0,1240,470
EventWindowPos=0,1,-1,-1,-1,-1,0,470,1240,900
[Statistics]
Device0=2,0,0,0,0,2,3832604,2
INI

cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window"; exit 1; }
xdotool windowfocus --sync "$main" 2>/dev/null
wait_picture "$res/bitmap123.png" "$artefacts/return_start.png" 30 >/dev/null && pass || fail "no drive tree at the start"
wait_until 30 test "$(log_records)" -ge 1 && pass || fail "the events window did not poll"
top_before=$(line_top "$work/before.png")
legend_before=$(legend_line "$work/before.png")

# Off its port: the chart's next tick finds it gone and says so once.
remove_controller "$bin/ctrlsim" 0 && pass || fail "ctrlsim controller remove"
said_once() { [ "$(boxes_said)" -ge 1 ]; }
wait_until 30 said_once && pass || fail "no \"The controller does not answer.\""
shoot "$artefacts/return_lost_box.png"
xdotool key Return
wait_settled_shot "$work/closed.png" 10 "$artefacts/return_lost_box.png" || echo "NOTE: the message box did not close"

# Back on its port, an event raised and reads every second: no key is pressed.
"$bin/ctrlsim" controller put 0 0 >/dev/null && pass || fail "ctrlsim controller put"
"$bin/ctrlsim" event text 1 "after" >/dev/null || fail "ctrlsim event"
caught_up() {
  "$bin/ctrlsim" io 0 read 2048 4 >/dev/null || return 1
  sleep 1
  top_after=$(line_top "$artefacts/return_windows.png")
  [ "$(log_records)" -ge 2 ] && [ -n "$top_after" ] && [ -n "$top_before" ] && [ "$top_after" -lt "$top_before" ]
}
if wait_until 90 caught_up; then pass
else fail "after the return: $(log_records) events logged, the line's top ${top_before:-?} before, ${top_after:-?} after"; fi
grep -qa after "$work/tezevt.tmp" && pass || fail "the event raised while the controller was away is not logged"
# The legend row of the entry, drawn empty while the controller was away, is drawn again.
[ -n "$legend_before" ] && [ "$(legend_line "$artefacts/return_windows.png")" = "$legend_before" ] && pass ||
  fail "the chart's legend row was not drawn again after the return"
tree_back() { wait_picture "$res/bitmap123.png" "$artefacts/return_windows.png" 5 >/dev/null; }
tree_back && pass || fail "the logical window lost its tree"
[ "$(boxes_said)" = 1 ] && pass || fail "the loss was said $(boxes_said) times"
[ "$(error_boxes)" = 0 ] && pass || fail "an error box after the return"

# Clear Log re-logs what the controller holds: both events, and not a record of another
# controller's put into the log beforehand.
head -c 302 /dev/zero >>"$work/tezevt.tmp"
# A click on the events list makes its window the active one, whose form takes Alt+C.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 600)) $((Y + 760)) click 1
xdotool key --delay 100 alt+c
two_logged() { [ "$(log_records)" -eq 2 ]; }
wait_until 30 two_logged && pass || fail "Clear Log left $(log_records) events in the log"
shoot "$artefacts/return_after_clear_log.png"

exit_by_file_menu
echo "brimlet+ windows return test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
