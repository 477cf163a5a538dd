#!/usr/bin/env bash
# brimlet+'s hot plug prompt under Xvfb: Hot Plug: Replace Drive on a component of the
# default machine's RAID-5 array, and Hot Plug: Add RAID1 Component on a drive of the Fibre
# Channel sample, each opened by menu, the coordinates dialog and the plug-in box shot, Cancel
# at the box leaving no pause.
# Usage: hot_plug_prompt_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
paused() { "$bin/ctrlsim" disk state 0 2>&1 | grep -q "^paused channel: [0-9]"; }

# prompt_by_menu PICTURE KEYS NAME: clicks the node showing the picture, walks the
# Configuration menu with the keys, shoots the coordinates dialog, takes its place with OK,
# shoots the plug-in box and cancels it.
prompt_by_menu() {
  local dialog box
  click_picture "$1" || return
  # shellcheck disable=SC2086 # the keys are words of their own
  xdotool key --delay 150 $2
  dialog=$(wait_window '^Hot Plug Coordinates$' 30) && pass || { fail "the menu opened no coordinates dialog"; return; }
  shoot "$artefacts/hot_plug_coordinates_$3.png"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Return
  wait_no_window '^Hot Plug Coordinates$' 30 && pass || { fail "OK did not close the coordinates dialog"; return; }
  box=$(wait_window '^brimlet\+$' 30) && pass || { fail "no plug-in box"; return; }
  shoot "$artefacts/hot_plug_prompt_$3.png"
  wait_until 15 paused && pass || fail "no hot plug pause while the box is open"
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Escape
  wait_no_window '^brimlet\+$' 30 && pass || fail "Esc did not close the plug-in box"
  not_paused() { ! paused; }
  wait_until 15 not_paused && pass || fail "a pause is left after Cancel"
}

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,680
prompt_by_menu bitmap129.png "alt+c l h" scsi
exit_by_file_menu

# The Fibre Channel sample with a single-disk drive on its loop.
rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
"$bin/ctrlsim" init --sample fc >/dev/null && "$bin/ctrlsim" dump >"$work/fc.txt" && sed -i '/^\[end\]$/d' "$work/fc.txt"
printf '\n[logical 0 1]\nkind = disk\ndisks = 0:0\nname = "FC_1"\n[end]\n' >>"$work/fc.txt"
rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
machine_file=$work/fc.txt
start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,680
prompt_by_menu bitmap129.png "alt+c a t" fc
exit_by_file_menu

echo "brimlet+ hot plug prompt test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
