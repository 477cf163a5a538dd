#!/usr/bin/env bash
# brimlet+'s controller dialogs under Xvfb: a double click on the controller opens its
# information, the controller's popup opens Controller Settings, whose "Advanced >>" opens
# Advanced Cache Settings; each is shot and closed with the keyboard where keys arrive. The
# cache dialog is then used by keyboard only: a radio, a drop-down list, a refused value and
# the value that passes, read back from the machine.
# Usage: ctrl_dialogs_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res
find() { "$bin/guishot" --find "$1" "$2" 2>/dev/null | head -1; }

BRIMLET_PLUS_FLAGS=/Advanced start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1010,740 \
  PhysWindowPos=0,1,-1,-1,-1,-1,0,0,980,560
ctrl=$(wait_picture "$res/bitmap111.png" "$artefacts/ctrl_phys.png" 30 | head -1)
[ -n "$ctrl" ] && pass || { fail "no controller picture on the screen"; exit 1; }
cx=$((${ctrl%,*} + 16)); cy=$((${ctrl#*,} + 16))

xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 60 1
info=$(wait_window '^Controller Settings$' 30) && pass || fail "a double click opened no controller information"
if [ -n "${info:-}" ]; then
  shoot "$artefacts/ctrl_info_139.png"
  close_by_escape "$info" '^Controller Settings$' && pass || fail "the information did not close"
fi

# The controller's popup: its first item is Change Settings.
popup_at "$cx" "$cy" || fail "a right click on the controller opened no popup"
xdotool key --delay 80 Down Return
settings=$(wait_window '^Controller Settings$' 30) && pass || fail "the popup opened no Controller Settings"
if [ -n "${settings:-}" ]; then
  shoot "$artefacts/ctrl_settings_121.png"
  # "Advanced >>" stands at the left end of the bottom row, before OK and Cancel.
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$settings" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  ((wy + wh <= 768)) && pass || fail "Controller Settings reaches below the screen"
  xdotool mousemove --sync $((wx + 50)) $((wy + wh - 22)) click 1
  cache=$(wait_window '^Advanced Cache Settings$' 30) && pass || fail "Advanced >> opened no cache settings"
  if [ -n "${cache:-}" ]; then
    shoot "$artefacts/cache_settings_171.png"
    read -r cx0 cy0 cw ch < <(xdotool getwindowgeometry "$cache" |
      sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
    ((cx0 + cw <= 1024 && cy0 + ch <= 768)) && pass || fail "the cache settings reach off the screen (${cw}x${ch} at $cx0,$cy0)"
    close_by_escape "$cache" '^Advanced Cache Settings$' && pass || fail "the cache settings did not close"
  fi
  # By keyboard only: Left turns DO_EVENT_HIT off, four Tabs reach NUM_SETS (Up: 16 to 8),
  # ten more MAX_AGE_DIRTY_BUF; 1201 and Enter bring the range message, Enter closes it,
  # 1200 and Enter write the set and close the dialog.
  xdotool windowfocus --sync "$settings" 2>/dev/null
  xdotool key --delay 80 space  # the focus came back to "Advanced >>"
  cache=$(wait_window '^Advanced Cache Settings$' 30) && pass || fail "no cache settings by keyboard"
  if [ -n "${cache:-}" ]; then
    # The keys go to the dialog once it is drawn.
    wait_settled_shot "$work/cache.png" 10 || echo "NOTE: the screen did not settle with the cache settings"
    windows=$(visible_windows)
    xdotool key --delay 80 Left Tab Tab Tab Tab Up Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a 1 2 0 1 Return
    wait_more_windows "$windows" 30 && pass || fail "1201 brought no range message"
    shoot "$artefacts/cache_settings_171_range.png"
    xdotool search --onlyvisible --name '^Advanced Cache Settings$' >/dev/null 2>&1 && pass ||
      fail "1201 closed the cache settings"
    xdotool key --delay 80 Return
    wait_until 30 at_most_windows "$windows" || fail "Enter did not close the range message"
    xdotool key --delay 80 ctrl+a 1 2 0 0 Return
    wait_no_window '^Advanced Cache Settings$' 30 && pass || fail "1200 and Enter did not close the cache settings"
    # The record as the controller holds it once the write has come (bounded), then each field.
    cache_written() {
      record=$("$bin/ctrlsim" dump | sed -n '/^\[cache_set 0 51\]/,/^$/s/^record = //p')
      [ "${record:16:2}" = 00 ] && [ "${record:24:8}" = 08000000 ] && [ "${record:104:8}" = 008c8647 ]
    }
    wait_until 10 cache_written
    [ "${record:16:2}" = 00 ] && pass || fail "DO_EVENT_HIT not written off: ${record:16:8}"
    [ "${record:24:8}" = 08000000 ] && pass || fail "NUM_SETS not written as 8: ${record:24:8}"
    [ "${record:104:8}" = 008c8647 ] && pass || fail "MAX_AGE_DIRTY_BUF not written as 1200 s: ${record:104:8}"
  fi
  close_by_escape "$settings" '^Controller Settings$' && pass || fail "Controller Settings did not close"
fi

exit_by_file_menu
echo "brimlet+ controller dialogs test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
