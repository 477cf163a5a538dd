#!/usr/bin/env bash
# brimlet+ under Xvfb: the selection and events windows reopen from the profile, a double
# click on controller 0 selects it, Save As by the keyboard writes an event file; on a
# machine of too old firmware no controller is listed.
# Usage: selection_events_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=$here/../../../guiconsole/app/res

. "$here/xvfb_session.sh" "$0" "$@"

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$bin/ctrlsim" event text 0 "Drive 2 failed" --age 60 >/dev/null || fail "ctrlsim event"
"$bin/ctrlsim" event text 1 "Cache battery low" --age 30 >/dev/null || fail "ctrlsim event"
"$bin/ctrlsim" event text 2 "Rebuild finished" >/dev/null || fail "ctrlsim event"
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=(Win. 9x/NT/2k)
Address=Local_Sys
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740
ContrWindowPos=0,1,-1,-1,-1,-1,0,0,420,330
EventWindowPos=0,1,-1,-1,-1,-1,0,330,900,660
INI

cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window"; exit 1; }
xdotool windowfocus --sync "$main" 2>/dev/null
# Both windows are back: the selection map shows the controller's picture.
at=$(wait_picture "$res/bitmap111.png" "$artefacts/selection_events.png" 30 | head -1)
if [ -n "$at" ]; then pass; else fail "no controller icon on the screen"; fi
wait_until 15 test -f "$work/tezevt.tmp" && pass || fail "the events window did not poll (no temporary log)"

# A double click on controller 0 (re)selects it: the map redraws with its hatched frame.
if [ -n "$at" ]; then
  x=${at%,*}; y=${at#*,}
  xdotool mousemove --sync $((x + 16)) $((y + 16)) click --repeat 2 --delay 80 1
  shoot "$artefacts/selection_after_double_click.png"
  # The double click closed the events window; reopen it from the View menu by keyboard.
  "$bin/guishot" "$work/before_events.png" 2>/dev/null
  xdotool key --delay 100 alt+v e
  wait_settled_shot "$work/events.png" 10 "$work/before_events.png" || echo "NOTE: the events window did not show again"
fi

# Save As by the keyboard: the form's mnemonic, then the file dialog's name field.
windows=$(visible_windows)
xdotool key --delay 100 alt+a
wait_more_windows "$windows" 30 || fail "Alt+A opened no file dialog"
# The keys go to the file dialog once it is drawn.
wait_settled_shot "$work/file_dialog.png" 10 || echo "NOTE: the screen did not settle with the file dialog"
xdotool key --delay 50 ctrl+a
xdotool type --delay 20 "$work/saved.evt"
xdotool key Return
saved() { [ "$(stat -c %s "$work/saved.evt" 2>/dev/null)" = $((3 * 302)) ]; }
wait_until 30 saved
"$bin/guishot" "$artefacts/events_after_save.png" || true
if [ -f "$work/saved.evt" ]; then
  size=$(stat -c %s "$work/saved.evt")
  [ "$size" -eq $((3 * 302)) ] && pass || fail "saved.evt is $size bytes, not the three 302-byte records"
else
  fail "Save As wrote no file"
fi

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key alt+f x
wait_until 10 program_ended
kill -0 "$pid" 2>/dev/null && kill "$pid"
reap "$pid"

# Firmware 1.06, older than the library supports: the machine is reconnected but lists no
# controller, and a double click on it says so.
"$bin/ctrlsim" init --sample oldfw --force >/dev/null || fail "ctrlsim init oldfw"
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=(Win. 9x/NT/2k)
Address=Local_Sys
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740
ContrWindowPos=0,1,-1,-1,-1,-1,0,0,420,330
INI
export RAIDSUITE_GUI_TRACE=$work/trace.txt
launch brimlet+_oldfw "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window on oldfw"; exit 1; }
xdotool windowfocus --sync "$main" 2>/dev/null
# The machine is drawn: then no controller may stand beside it.
host=$(wait_picture "$res/bitmap156.png" "$artefacts/selection_oldfw.png" 30 | head -1)
[ -z "$("$bin/guishot" --find "$res/bitmap111.png" "$artefacts/selection_oldfw.png" | head -1)" ] && pass ||
  fail "a controller of firmware 1.06 is listed"
if [ -n "$host" ]; then
  pass
  xdotool mousemove --sync $((${host%,*} + 16)) $((${host#*,} + 16)) click --repeat 2 --delay 80 1
  deadline=$((SECONDS + 30))
  until grep -qF $'\tlabel\tNo Controller found!' "$RAIDSUITE_GUI_TRACE" 2>/dev/null || ((SECONDS >= deadline)); do sleep 0.1; done
  grep -qF $'\tlabel\tNo Controller found!' "$RAIDSUITE_GUI_TRACE" && pass || fail "no \"No Controller found!\""
  shoot "$artefacts/selection_oldfw_no_controller.png"
  xdotool key Return
  wait_settled_shot "$work/closed.png" 10 "$artefacts/selection_oldfw_no_controller.png" || echo "NOTE: the message box did not close"
else
  fail "no machine on the screen"
fi
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --delay 100 alt+f x
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "brimlet+ did not end"; kill "$pid"; }
pid=""
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
