#!/usr/bin/env bash
# brimlet+'s Replace Drive while a pool hot fix drive's takeover of the failed drive is due but
# not yet done (a virtual clock holds it): the user reads that a hot fix drive is taking the
# place, before any question or dialog, and the machine is left as it was; once the clock lets
# the takeover run, the tree shows the array rebuilding. The words are shot.
# Usage: replace_drive_takeover_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
export RAIDSUITE_GUI_TRACE=$work/trace.txt
: >"$RAIDSUITE_GUI_TRACE"
traced() { grep -qF -- "$1" "$RAIDSUITE_GUI_TRACE" 2>/dev/null; }
said="Hot fix drive 8 is taking the failed drive's place!\\nThe array will be rebuilt on it."

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,680 \
  '[LogRefresh]' RefreshOn=1 RefreshOnFocus=0 RefreshTime=5
"$bin/ctrlsim" clock virtual >/dev/null && pass || fail "ctrlsim clock virtual"
"$bin/ctrlsim" fault disk 0 0 0 >/dev/null && pass || fail "ctrlsim fault disk"
# The window's refresh shows the failed drive; the takeover waits for the clock.
click_picture bitmap175.png
"$bin/ctrlsim" dump 2>&1 | grep -Ev "^[a-z_0-9]+ = [0-9]+ [0-9]+ [0-9]+ [0-9]+$" >"$work/before.txt"
xdotool key --delay 150 alt+c l r
box=$(wait_window '^brimlet\+$' 30) && pass || fail "Replace Drive showed no box"
wait_until 30 traced "$said" && pass || { fail "the box does not say that the hot fix drive takes the place"; cat "$RAIDSUITE_GUI_TRACE"; }
shoot "$artefacts/replace_drive_takeover_due.png"
traced $'\tlabel\tError 0x' && fail "an error box was shown" || pass
traced "Replace Drive"$'\t' && fail "the dialog opened after the words" || pass
if [ -n "${box:-}" ]; then
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  wait_no_window '^brimlet\+$' 30 && pass || fail "Return did not close the box"
fi
"$bin/ctrlsim" dump 2>&1 | grep -Ev "^[a-z_0-9]+ = [0-9]+ [0-9]+ [0-9]+ [0-9]+$" >"$work/after.txt"
# The configuration, without the I/O counts of the refreshes.
cmp -s "$work/before.txt" "$work/after.txt" && pass || { fail "the machine changed"; diff "$work/before.txt" "$work/after.txt" | head -20; }
# The clock lets the takeover run: the array is rebuilt on the hot fix drive.
"$bin/ctrlsim" advance 8 >/dev/null && pass || fail "ctrlsim advance"
wait_picture "$res/bitmap142.png" "$artefacts/replace_drive_takeover_done.png" 40 >/dev/null && pass ||
  fail "the tree did not show the rebuild on the hot fix drive"

exit_by_file_menu
echo "brimlet+ replace drive during a due takeover test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
