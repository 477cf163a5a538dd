#!/usr/bin/env bash
# The logical window under Xvfb in a 1000 x 740 frame: the array drive's popup menu carries
# the separators of the Configuration > Array Drive submenu (both as tall); Cancel in the
# progress of a parity verify shows "Parity Verify aborted!", no success box, and leaves the
# controller's message log with the aborted verify; a disk failure's rebuild shows in the tree
# on the window's refresh timer after those modal windows closed, without F5 or a click.
# Usage: log_window_changes_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
export RAIDSUITE_GUI_TRACE=$work/trace.txt
: >"$RAIDSUITE_GUI_TRACE"
traced() { grep -qF -- "$1" "$RAIDSUITE_GUI_TRACE" 2>/dev/null; }
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

# window_ids: the mapped windows, one id a line, sorted; tallest_new_window BEFORE: the height of
# the tallest window mapped now that was not in BEFORE (empty when none).
window_ids() { xdotool search --onlyvisible --classname '.*' 2>/dev/null | sort; }
tallest_new_window() {
  local id h best=""
  for id in $(comm -13 <(printf '%s\n' "$1") <(window_ids)); do
    h=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    [ -n "$h" ] && { [ -z "$best" ] || [ "$h" -gt "$best" ]; } && best=$h
  done
  echo "$best"
}

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,640 \
  '[LogRefresh]' RefreshOn=1 RefreshOnFocus=0 RefreshTime=5
array=$(wait_picture "$res/bitmap123.png" "$artefacts/changes_open.png" 30 | head -1)
[ -n "$array" ] && pass || { fail "no ready array picture"; exit 1; }
ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
click_settled "$ax" "$ay"

# The popup and the menu bar's submenu: the same entries and separators, so the same height.
before=$(window_ids)
popup_at "$ax" "$ay" && pass || fail "a right click on the array opened no popup"
shoot "$artefacts/changes_array_popup.png"
popup_height=$(tallest_new_window "$before")
xdotool key Escape
wait_until 10 at_most_windows "$(printf '%s\n' "$before" | wc -l)" || fail "the popup stayed open"
xdotool windowfocus --sync "$main" 2>/dev/null
before=$(window_ids)
xdotool key --delay 150 alt+c a
wait_until 10 more_windows_than $(($(printf '%s\n' "$before" | wc -l) + 1)) || fail "Configuration > Array Drive did not open"
shoot "$artefacts/changes_array_submenu.png"
submenu_height=$(tallest_new_window "$before")
xdotool key Escape Escape Escape
wait_until 10 at_most_windows "$(printf '%s\n' "$before" | wc -l)" || fail "the submenu stayed open"
[ -n "$popup_height" ] && [ "$popup_height" = "$submenu_height" ] && pass ||
  fail "the popup is ${popup_height:-?} pixels tall, the menu bar's Array Drive submenu ${submenu_height:-?}"

# Parity Verify, then Cancel in its progress.
xdotool mousemove --sync "$ax" "$ay" click 1
# The array is still the selected node: nothing to wait for but the screen settling.
wait_settled_shot "$work/clicked.png" 10 || echo "NOTE: the screen did not settle after the click"
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --delay 150 alt+c a v
progress=$(wait_window '^Progress Information' 30) && pass || fail "Parity Verify opened no progress"
if [ -n "$progress" ]; then
  # The window as first drawn, then after its first update.
  shoot "$work/verify_first.png"
  shoot "$artefacts/changes_verify_progress.png" "$work/verify_first.png"
  xdotool windowfocus --sync "$progress" 2>/dev/null
  xdotool key Escape
  wait_until 30 traced "Parity Verify aborted!" && pass || { fail "Cancel showed no M5011"; cat "$RAIDSUITE_GUI_TRACE"; }
  shoot "$artefacts/changes_verify_cancelled.png"
  traced "Parity is ok" && fail "a cancelled verify was reported as ok" || pass
  xdotool key Return
  wait_settled_shot "$work/closed.png" 10 "$artefacts/changes_verify_cancelled.png" || echo "NOTE: the message box did not close"
  # The message log once its last entry has come (bounded), then what it holds.
  last_logged() {
    "$bin/ctrlsim" dump >"$work/after_cancel.txt"
    last=$(sed -n 's/^text = "\(.*\)"$/\1/p' "$work/after_cancel.txt" | tail -1)
    [ "$last" = "parity verify aborted" ]
  }
  wait_until 10 last_logged
  [ "$last" = "parity verify aborted" ] && pass || fail "the message log ends with '$last'"
  clean=$(grep -c 'no parity errors found\|parity verify finished' "$work/after_cancel.txt")
  [ "$clean" -eq 1 ] && pass || fail "$clean clean verify entries in the message log (the sample's one expected)"
fi

# A component disk fails; the hot fix drive takes over and the rebuild shows on the timer.
# No click first: the focus, and with it the timer, must come back to the view by itself
# once the boxes of the verify have closed.
"$bin/ctrlsim" fault disk 0 0 0 >/dev/null && pass || fail "ctrlsim fault disk"
wait_picture "$res/bitmap142.png" "$artefacts/changes_rebuild_on_timer.png" 40 >/dev/null && pass ||
  fail "the tree did not show the rebuild within 40 seconds of a 5-second refresh"

exit_by_file_menu
echo "brimlet+ logical window changes test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
