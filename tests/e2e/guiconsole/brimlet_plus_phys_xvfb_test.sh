#!/usr/bin/env bash
# brimlet+'s physical configuration window under Xvfb: it reopens from the profile, a click
# frames a disk, a double click opens Physical Drive and Esc closes it, a right click on a
# channel opens the Processor popup. Usage: brimlet_plus_phys_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
# find PICTURE SHOT: the first x,y where the picture lies on the screenshot.
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560

wait_picture "$res/bitmap114.png" "$artefacts/phys_open.png" 30 >/dev/null
ctrl=$(find "$res/bitmap111.png" "$artefacts/phys_open.png")
[ -n "$ctrl" ] && pass || fail "the window did not reopen from the profile (no controller picture)"
disk=$(find "$res/bitmap114.png" "$artefacts/phys_open.png")
channel=$(find "$res/bitmap176.png" "$artefacts/phys_open.png")
[ -n "$disk" ] && pass || fail "no disk picture on the screen"
[ -n "$channel" ] && pass || fail "no channel picture on the screen"

if [ -n "$disk" ]; then
  dx=$((${disk%,*} + 16)); dy=$((${disk#*,} + 16))
  xdotool mousemove --sync "$dx" "$dy" click 1
  # The dotted frame lies around the icon: black pixels appear.
  framed() { "$bin/guishot" "$artefacts/phys_selected.png" && [ -n "$("$bin/guishot" --colour 000000 "$artefacts/phys_selected.png")" ]; }
  wait_until 15 framed && pass || fail "no black pixel at all"
  find "$res/bitmap114.png" "$artefacts/phys_selected.png" | grep -qx "${disk}" && pass || fail "the framed disk picture is not whole"
  xdotool mousemove --sync "$dx" "$dy" click --repeat 2 --delay 60 1
  drive=$(wait_window '^Physical Drive$' 30) && pass || fail "a double click opened no Physical Drive dialog"
  if [ -n "${drive:-}" ]; then
    shoot "$artefacts/phys_drive_info.png"
    on_screen "$drive" "Physical Drive"
    close_by_escape "$drive" '^Physical Drive$' && pass || fail "neither Esc nor OK closed Physical Drive"
  fi
fi

if [ -n "$channel" ]; then
  cx=$((${channel%,*} + 10)); cy=$((${channel#*,} + 16))
  popup_at "$cx" "$cy" && pass || fail "a right click on a channel opened no popup"
  "$bin/guishot" "$artefacts/phys_processor_popup.png" || fail "no screenshot"
  close_popup || fail "Esc did not close the channel's popup"
fi

exit_by_file_menu
grep -q '^PhysWindowPos=' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "no PhysWindowPos in the profile"
grep -q '^RefreshTime=30' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "no PhysRefresh settings in the profile"

echo "brimlet+ physical window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
