#!/usr/bin/env bash
# brimlet+ under Xvfb with the physical configuration window and the statistics chart reopened
# from the profile, one above the other: a disk dragged with the real mouse from the physical
# window onto the chart joins it, and the chart keeps it in the profile at exit.
# Usage: phys_to_chart_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
. "$here/xvfb_session.sh" "$0" "$@"
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,330 StatWindowPos=0,1,-1,-1,-1,-1,0,340,980,640
disk=$(wait_picture "$res/bitmap114.png" "$artefacts/phys_to_chart_open.png" 30 | head -1)
[ -n "$disk" ] && pass || fail "no disk picture on the screen"

if [ -n "$disk" ]; then
  # Press on the disk, move down onto the chart in steps as a hand would, release there.
  dx=$((${disk%,*} + 16)); dy=$((${disk#*,} + 16))
  tx=490; ty=560
  xdotool mousemove --sync "$dx" "$dy"
  "$bin/guishot" "$work/before_drop.png" 2>/dev/null
  xdotool mousedown 1
  sleep 0.3
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((dx + (tx - dx) * step / 10)) $((dy + (ty - dy) * step / 10))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  shoot "$artefacts/phys_to_chart_dropped.png" "$work/before_drop.png"
fi

exit_by_file_menu
# The dropped disk: a device entry in the first palette colour, solid, width 1, all rates.
grep -qE '^Device0=0,0,[0-9]+,0,0,1,16711680,2$' "$RAIDSUITE_ROOT/brimlet+.INI" && pass ||
  { fail "the dragged disk is not in section Statistics"; grep -A4 Statistics "$RAIDSUITE_ROOT/brimlet+.INI"; }

echo "brimlet+ physical window to chart test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
