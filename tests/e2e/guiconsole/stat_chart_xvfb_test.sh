#!/usr/bin/env bash
# brimlet+'s statistics chart under Xvfb: the window opens by keyboard on the default sample, a
# disk dragged with the real mouse from another program joins the chart in the first palette
# colour, and its line rises while ctrlsim counts reads on its host drive.
# Usage: stat_chart_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
. "$here/xvfb_session.sh" "$0" "$@"
pid=""
source_pid=""
cleanup() {
  local status=$?
  ((failures > 0 || status != 0)) && report_launched
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$source_pid" ] && kill "$source_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
geometry() {  # geometry WINDOW: "x y width height"
  xdotool getwindowgeometry "$1" | awk '/Position/ {split($2, p, ","); x = p[1]; y = p[2]}
    /Geometry/ {split($2, g, "x"); print x, y, g[1], g[2]}'
}
# box COLOUR FILE: "left top right bottom" of the colour's pixels, empty when there are none
box() {
  "$bin/guishot" --colour "$1" "$2" | sed -n 's/^count [1-9][0-9]* box \([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\)$/\1 \2 \3 \4/p'
}

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
# The connection of a last run: the local machine's controller 0.
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=(Win. 9x/NT/2k)
Address=Local_Sys
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,700,560
INI

launch brimlet+ "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window"; exit 1; }
xdotool windowfocus --sync "$main" 2>/dev/null
wait_settled_shot "$work/started.png" 20 || echo "NOTE: the screen did not settle after the start"
# View > Toolbar off (its pictures hold blue), then View > Statistics, by keyboard.
xdotool key --delay 100 alt+v t
wait_settled_shot "$work/no_toolbar.png" 10 "$work/started.png" || echo "NOTE: the toolbar did not go"
xdotool key --delay 100 alt+v a
chart=$(wait_window '^Statistics$|brimlet\+ - Statistics' 30) && pass || fail "Alt+V, A opened no statistics window"
shoot "$artefacts/brimlet_plus_chart_empty.png"

# The other program, beside brimlet+, offering the disk on channel 0, id 3.
brimlet_pid=$pid
launch drop_source "$bin/drop_source" 0 3 0
source_pid=$pid
pid=$brimlet_pid
src=$(wait_window 'Drop source' 60) || { fail "no drop source window"; exit 1; }
xdotool windowmove --sync "$src" 730 100 2>/dev/null || xdotool windowmove "$src" 730 100
xdotool windowsize --sync "$src" 280 200 2>/dev/null || xdotool windowsize "$src" 280 200
wait_settled_shot "$work/source.png" 10 || echo "NOTE: the screen did not settle with the drop source"
read -r sx sy sw sh < <(geometry "$src")
read -r mx my mw mh < <(geometry "$main")
# Press in the source, move across in steps as a hand would, release over the chart.
xdotool mousemove --sync $((sx + sw / 2)) $((sy + sh / 2))
xdotool mousedown 1
sleep 0.3
tx=$((mx + mw / 2)); ty=$((my + mh / 2))
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --sync $((sx + sw / 2 + (tx - sx - sw / 2) * step / 10)) $((sy + sh / 2 + (ty - sy - sh / 2) * step / 10))
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
wait_until 30 grep -q "drop effect 4" "$work/drop_source.log" && pass || fail "the chart did not take the drag as a link"

# The entry's colour, blue (the palette's first), in the chart (its line at the bottom) and legend.
# One box from the chart's line down to the legend's short line below it.
entry_drawn() {
  "$bin/guishot" "$artefacts/brimlet_plus_chart_dropped.png" || return 1
  read -r l0 t0 r0 b0 < <(box 0000FF "$artefacts/brimlet_plus_chart_dropped.png")
  [ -n "${l0:-}" ] && [ $((b0 - t0)) -gt 10 ]
}
if wait_until 30 entry_drawn; then pass
else fail "no blue in chart and legend after the drop: box ${l0:-?} ${t0:-?} ${r0:-?} ${b0:-?}"; fi

# Reads on host drive 2 (logical drive 7, the one disk on channel 0, id 3), a batch a second,
# until the samples show them (at least four batches).
line_rose() {
  "$bin/ctrlsim" io 2 read 2048 8 >/dev/null || fail "ctrlsim io"
  sleep 1
  reads=$((reads + 1))
  ((reads >= 4)) || return 1
  "$bin/guishot" "$artefacts/brimlet_plus_chart.png" || return 1
  read -r l1 t1 r1 b1 < <(box 0000FF "$artefacts/brimlet_plus_chart.png")
  [ -n "${t1:-}" ] && [ -n "${t0:-}" ] && [ "$t1" -lt "$t0" ]
}
reads=0
if wait_until 40 line_rose; then pass
else fail "the line did not rise: blue from y ${t0:-?} before, ${t1:-?} after"; fi

# Chart > Add and Chart > Options open their dialogs; their Cancel button, clicked, closes them.
xdotool windowfocus --sync "$main" 2>/dev/null
for dialog in "a:Add to Chart" "o:Chart Options"; do
  xdotool key --delay 100 alt+c "${dialog%%:*}"
  if id=$(wait_window "^${dialog#*:}\$" 30); then
    pass
    shoot "$artefacts/brimlet_plus_chart_${dialog%%:*}.png"
    read -r dx dy dw dh < <(geometry "$id")
    xdotool mousemove --sync $((dx + dw - 52)) $((dy + dh - 23)) click 1
    wait_no_window "^${dialog#*:}\$" 30 && pass || fail "Cancel did not close ${dialog#*:}"
  else
    fail "Chart menu opened no ${dialog#*:} dialog"
  fi
  xdotool windowfocus --sync "$main" 2>/dev/null
done

xdotool key --delay 100 alt+f x
for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "File > Exit did not end brimlet+"
else reap "$pid"; code=$?; [ "$code" -eq 0 ] && pass || fail "brimlet+ $(how_ended "$pid")"; fi
pid=""
grep -q '^Device0=0,0,3,0,0,1,16711680,2$' "$RAIDSUITE_ROOT/brimlet+.INI" && pass ||
  { fail "the dropped disk is not in section Statistics"; grep -A6 Statistics "$RAIDSUITE_ROOT/brimlet+.INI"; }

echo "brimlet+ chart window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
