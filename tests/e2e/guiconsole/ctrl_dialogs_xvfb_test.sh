#!/usr/bin/env bash
# brimlet+'s controller dialogs under Xvfb: a double click on the controller opens its
# information, the controller's popup opens Controller Settings, whose "Advanced >>" opens
# Advanced Cache Settings; each is shot and closed with the keyboard where keys arrive.
# Usage: ctrl_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/res
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

BRIMLET_PLUS_FLAGS=/Advanced start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560
"$bin/guishot" "$artefacts/ctrl_phys.png" || fail "no screenshot"
ctrl=$(find "$res/bitmap111.png" "$artefacts/ctrl_phys.png")
[ -n "$ctrl" ] && pass || { fail "no controller picture on the screen"; exit 1; }
cx=$((${ctrl%,*} + 16)); cy=$((${ctrl#*,} + 16))

# close TITLE KEY: closes the dialog with a key, or its OK button when the key does not arrive.
close() {
  local id=$1 title=$2
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key Escape
  wait_no_window "$title" 3 && return 0
  echo "NOTE: Esc did not close $title; closing it with the bottom-right button"
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$id" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww - 50)) $((wy + wh - 22)) click 1
  wait_no_window "$title" 10
}

xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 60 1
info=$(wait_window '^Controller Settings$' 10) && pass || fail "a double click opened no controller information"
if [ -n "${info:-}" ]; then
  sleep 0.5
  "$bin/guishot" "$artefacts/ctrl_info_139.png" || fail "no screenshot"
  close "$info" '^Controller Settings$' && pass || fail "the information did not close"
fi

# The controller's popup: its first item is Change Settings.
xdotool mousemove --sync "$cx" "$cy" click 3
sleep 0.7
xdotool key --delay 80 Down Return
settings=$(wait_window '^Controller Settings$' 10) && pass || fail "the popup opened no Controller Settings"
if [ -n "${settings:-}" ]; then
  sleep 0.5
  "$bin/guishot" "$artefacts/ctrl_settings_121.png" || fail "no screenshot"
  # "Advanced >>" sits above OK and Cancel, across the dialog's middle.
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$settings" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh - 62)) click 1
  cache=$(wait_window '^Advanced Cache Settings$' 10) && pass || fail "Advanced >> opened no cache settings"
  if [ -n "${cache:-}" ]; then
    sleep 0.5
    "$bin/guishot" "$artefacts/cache_settings_171.png" || fail "no screenshot"
    close "$cache" '^Advanced Cache Settings$' && pass || fail "the cache settings did not close"
  fi
  close "$settings" '^Controller Settings$' && pass || fail "Controller Settings did not close"
fi

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --delay 80 alt+f x
deadline=$((SECONDS + 15))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "brimlet+ did not end"; else wait "$pid" && pass || fail "brimlet+ ended badly"; fi
pid=""
echo "brimlet+ controller dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
