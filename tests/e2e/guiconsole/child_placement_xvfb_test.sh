#!/usr/bin/env bash
# New child windows under Xvfb open inside a 1000 x 740 frame: the logical window, whose saved
# place comes from a larger frame, and the events window, which has no saved place, opened
# when four windows already cover the frame. At exit both places saved lie inside the frame's
# client area.
# Usage: child_placement_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"

# The frame's width and height; the client area lies within them.
frame_w=1000 frame_h=740
# Four windows reopen from places saved in a larger frame (the logical window's ran past this
# frame's right edge), so that the events window finds no free room left.
start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,$frame_w,$frame_h LogWindowPos=0,1,-1,-1,-1,-1,560,340,1240,930 \
  ContrWindowPos=0,1,-1,-1,-1,-1,0,0,410,330 PhysWindowPos=0,1,-1,-1,-1,-1,0,340,560,930 \
  StatWindowPos=0,1,-1,-1,-1,-1,820,0,1240,330
array=$(wait_picture "$res/bitmap123.png" "$artefacts/placement_log_window.png" 30 | head -1)
[ -n "$array" ] && pass || fail "the logical window shows no array"
# The window's tree starts at its left edge: the array's picture is well inside the frame.
[ -n "$array" ] && [ "${array%,*}" -lt $((frame_w - 32)) ] && pass || fail "the array picture lies at ${array:-nowhere}"

xdotool windowfocus --sync "$main" 2>/dev/null
"$bin/guishot" "$work/before_events.png" 2>/dev/null
xdotool key --delay 100 alt+v e
shoot "$artefacts/placement_events_window.png" "$work/before_events.png"

exit_by_file_menu
# inside KEY: the place saved under KEY lies within the frame (its client area is smaller).
inside() {
  local value l t r b
  value=$(sed -n "s/^$1=//p" "$RAIDSUITE_ROOT/brimlet+.INI" | tr -d '\r')
  IFS=, read -r _ _ _ _ _ _ l t r b <<<"$value"
  if [ -n "$b" ] && [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$frame_w" ] && [ "$b" -le $((frame_h - 40)) ] &&
    [ $((r - l)) -ge 200 ] && [ $((b - t)) -ge 150 ]; then
    pass
  else
    fail "$1 is '$value', not inside the ${frame_w}x$frame_h frame"
  fi
}
inside LogWindowPos
inside EventWindowPos

echo "brimlet+ child placement test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
