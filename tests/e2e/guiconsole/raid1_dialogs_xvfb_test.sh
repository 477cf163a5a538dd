#!/usr/bin/env bash
# brimlet+'s RAID-1 component and replace drive dialogs under Xvfb: the RAID-1 drive's
# Add RAID1 Component (165) lists the free disk, an array component's Replace Drive (167)
# too; each is shot and cancelled, and nothing is changed.
# Usage: raid1_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

# open_by_menu PICTURE KEYS TITLE SHOT: clicks the node showing the picture, walks the
# Configuration menu with the keys, shoots the dialog and cancels it.
open_by_menu() {
  local dialog
  click_picture "$1" || return
  # shellcheck disable=SC2086 # the keys are words of their own
  xdotool key --delay 150 $2
  dialog=$(wait_window "^$3\$" 30) && pass || { fail "the menu opened no $3 dialog"; return; }
  shoot "$artefacts/$4"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Escape
  wait_no_window "^$3\$" 30 && pass || fail "Esc did not close $3"
}

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,680
open_by_menu bitmap124.png "alt+c a c" "Add RAID1 Component" raid1_add_165.png
open_by_menu bitmap129.png "alt+c l r" "Replace Drive" raid1_replace_167.png
"$bin/ctrlsim" show >"$work/show.txt" 2>&1
grep -q "RAID-1 master of 2" "$work/show.txt" && pass || fail "the RAID-1 drive changed"

exit_by_file_menu
echo "brimlet+ RAID-1 dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
