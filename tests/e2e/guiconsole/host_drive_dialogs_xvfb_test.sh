#!/usr/bin/env bash
# brimlet+'s host drive dialogs under Xvfb on the empty machine: New Host Drive (153) used by
# keyboard only (Enter on the selected node, four disks chosen with the keys, OK), the stripe size
# (170) and capacity (169) dialogs that follow, the new RAID-5 array in the tree, and the
# Properties dialog (181) of its host drive from the Configuration menu. Each is shot.
# The machine's clock is frozen, so the new array's build stays where it began: a refresh of the
# tree that finds its progress changed draws the tree afresh without a selection, and one between
# the click on the host drive and the menu keys (seconds apart on a loaded machine) would leave
# Properties greyed and the menu open.
# Usage: host_drive_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }
shot() { shoot "$artefacts/$1"; }
# shoot_and_close WINDOW SHOT KEY TITLE: shoots the dialog, sends it the key, waits until it is gone.
shoot_and_close() {
  shot "$2"
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key "$3"
  wait_no_window "$4" 30 && pass || fail "$3 did not close $4"
}

sample=empty start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,560
"$bin/ctrlsim" clock virtual >/dev/null || { fail "ctrlsim clock virtual"; exit_by_file_menu; exit 1; }
new=$(wait_picture "$res/bitmap132.png" "$artefacts/host_log_empty.png" 30 | head -1)
[ -n "$new" ] && pass || { fail "no New Host Drive picture"; exit 1; }

# A click selects the node; from here on keys only: Enter opens Create New.
click_settled $((${new%,*} + 16)) $((${new#*,} + 16))
xdotool key Return
dialog=$(wait_window '^New Host Drive$' 30) && pass || { fail "Enter on New Host Drive opened no dialog"; exit_by_file_menu; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null
# The disk list takes the focus first: the first disk, then the next three with Shift+Right.
xdotool key --delay 150 Home shift+Right shift+Right shift+Right
shot host_new_153.png
xdotool key Return
box=$(wait_window '^brimlet\+$|Question|Confirm' 30)
# The question box (M3006): Yes is its default button; the key goes to it once it is drawn.
wait_settled_shot "$work/question.png" 10 || echo "NOTE: the screen did not settle with the question"
xdotool key Return
stripe=$(wait_window '^Drive Settings$' 30) && pass || fail "no stripe size dialog after the question (box: ${box:-none})"
if [ -n "${stripe:-}" ]; then
  shot host_stripe_170.png
  xdotool windowfocus --sync "$stripe" 2>/dev/null
  xdotool key Return
  # The capacity dialog bears the same title: wait until the stripe size dialog is gone.
  stripe_gone() { ! xdotool search --onlyvisible --name '^Drive Settings$' 2>/dev/null | grep -qx "$stripe"; }
  wait_until 30 stripe_gone || fail "Enter did not close the stripe size dialog"
  capacity=$(wait_window '^Drive Settings$' 30) && pass || fail "no capacity dialog"
  [ -n "${capacity:-}" ] && shoot_and_close "$capacity" host_capacity_169.png Return '^Drive Settings$'
fi
host=$(wait_picture "$res/bitmap122.png" "$artefacts/host_log_raid5.png" 60 | head -1)
[ -n "$host" ] && pass || fail "no host drive in the tree after Create New"
built=$(find "$res/bitmap142.png" "$artefacts/host_log_raid5.png")
ready=$(find "$res/bitmap123.png" "$artefacts/host_log_raid5.png")
[ -n "$built$ready" ] && pass || fail "no RAID-5 array in the tree after Create New"

if [ -n "$host" ]; then
  click_settled $((${host%,*} + 16)) $((${host#*,} + 16))
  xdotool key --delay 150 alt+c h p
  props=$(wait_window '^Properties$' 30) && pass || fail "Configuration > Host Drive > Properties opened nothing"
  [ -n "${props:-}" ] && shoot_and_close "$props" host_properties_181.png Escape '^Properties$'
fi

exit_by_file_menu
echo "brimlet+ host drive dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
