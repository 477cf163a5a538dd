#!/usr/bin/env bash
# brimlet+ under Xvfb: menus by keyboard, the toolbar by mouse, the About dialog, File > Exit
# and the main window's place at the next start. Usage: brimlet_plus_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
pictures=${RAIDSUITE_PICTURES:-$here/pictures}

. "$here/xvfb_session.sh" "$0" "$@"
wait_exit() {  # wait_exit SECONDS: the exit code of brimlet+, or 255 when it did not end
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    if ! kill -0 "$pid" 2>/dev/null; then reap "$pid"; return $?; fi
    sleep 0.1
  done
  return 255
}
start() {
  launch brimlet+ "$bin/brimlet+"
  main=$(wait_main_window) || { fail "no main window"; exit 1; }
  xdotool windowfocus --sync "$main" 2>/dev/null
  wait_settled_shot "$work/started.png" 20 || echo "NOTE: the screen did not settle after the start"
}
keys() { xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key --delay 80 "$@"; }
position() { xdotool getwindowgeometry "$main" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }

start
# Caps Lock and Num Lock: their indicators' texts appear on the status bar and go again (the
# screen's black pixels grow by the text, then are as before).
black() { "$bin/guishot" "$1" >/dev/null && "$bin/guishot" --colour 000000 "$1" | cut -d' ' -f2; }
# steady_black SHOT: the count once two screenshots in a row agree (the window has painted).
steady_black() {
  local last now deadline=$((SECONDS + 30))
  last=$(black "$1")
  while ((SECONDS < deadline)); do
    sleep 0.3
    now=$(black "$1")
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$last"
}
more_black() { on=$(black "$artefacts/brimlet_plus_$lock.png"); [ "${on:-0}" -gt "$before" ]; }
black_again() { after=$(black "$work/lock1.png"); [ "${after:-0}" -eq "$before" ]; }
for lock in Caps_Lock Num_Lock; do
  before=$(steady_black "$work/lock0.png")
  keys "$lock"
  wait_until 15 more_black
  keys "$lock"
  wait_until 15 black_again
  [ -n "$before" ] && [ "$on" -gt "$before" ] && [ "$after" -eq "$before" ] && pass \
    || fail "$lock: black pixels $before, with the lock $on, after $after"
done
# View > Select Controller by keyboard opens the window, and again closes it.
keys alt+v c
wait_window '^brimlet\+ - Select Controller$' 30 >/dev/null && pass || fail "Alt+V, C opened no selection window"
keys alt+v c
wait_no_window '^brimlet\+ - Select Controller$' 30 && pass || fail "Alt+V, C did not close the selection window"

# The first toolbar button, found on the screen by its picture.
"$bin/guishot" "$work/before.png" || fail "guishot could not take the screen"
at=$("$bin/guishot" --find "$pictures/toolbar0.png" "$work/before.png" | head -1)
if [ -n "$at" ]; then
  pass
  x=$((${at%,*} + 8)); y=$((${at#*,} + 7))
  xdotool mousemove --sync "$x" "$y" click 1
  wait_window '^brimlet\+ - Select Controller$' 30 >/dev/null && pass || fail "toolbar button opened no window"
  shoot "$artefacts/brimlet_plus_selection.png"
  xdotool mousemove --sync "$x" "$y" click 1
  wait_no_window '^brimlet\+ - Select Controller$' 30 && pass || fail "toolbar button did not close the window"
else
  fail "the first toolbar picture is not on the screen"
fi

# Help > About.
keys alt+h a
about=$(wait_window '^About Varno® Zarvex Plus$' 30) && pass || fail "no About dialog"
if [ -n "${about:-}" ]; then
  shoot "$artefacts/brimlet_plus_about.png"
  xdotool windowfocus --sync "$about" 2>/dev/null
  xdotool key Return
  wait_no_window '^About Varno' 30 && pass || fail "Enter did not close the About dialog"
fi

# The screenshot shows the enabled toolbar pictures exactly as drawn (the others are greyed).
wait_picture "$pictures/toolbar0.png" "$artefacts/brimlet_plus.png" 30 >/dev/null || fail "no toolbar after About"
for n in 0 5 6; do
  if "$bin/guishot" --find "$pictures/toolbar$n.png" "$artefacts/brimlet_plus.png" >/dev/null; then pass
  else fail "toolbar picture $n not found in the screenshot"; fi
done
if "$bin/guishot" --find "$pictures/toolbar1.png" "$artefacts/brimlet_plus.png" >/dev/null; then
  fail "the Physical Configuration button is not grey without a controller"
else pass; fi

# The yellow of the pictures, found by colour: four and six pixels of the controller button
# and the 14x2 bar of the About button, nowhere else on the screen.
shot=$artefacts/brimlet_plus.png
colour=$("$bin/guishot" --colour FFDC00 "$shot")
at0=$("$bin/guishot" --find "$pictures/toolbar0.png" "$shot" | head -1)
at5=$("$bin/guishot" --find "$pictures/toolbar5.png" "$shot" | head -1)
if [ -n "$at0" ] && [ -n "$at5" ]; then
  expect="count 38 box $((${at0%,*} + 2)),$((${at0#*,} + 6)),$((${at5%,*} + 15)),$((${at5#*,} + 14))"
  [ "$colour" = "$expect" ] && pass || fail "guishot --colour: '$colour', expected '$expect'"
fi
# guishot refuses what it cannot read.
"$bin/guishot" --colour XYZ "$shot" >/dev/null 2>&1; [ $? -eq 2 ] && pass || fail "bad colour accepted"
"$bin/guishot" --find "$work/none.png" "$shot" >/dev/null 2>&1; [ $? -eq 2 ] && pass || fail "missing file accepted"
printf 'not a png' > "$work/bad.png"
"$bin/guishot" --find "$work/bad.png" "$shot" >/dev/null 2>&1; [ $? -eq 2 ] && pass || fail "broken file accepted"

# Move the window, then File > Exit: exit code 0 and the place is kept.
xdotool windowmove --sync "$main" 120 90 2>/dev/null || xdotool windowmove "$main" 120 90
wait_settled_shot "$work/moved.png" 10 || echo "NOTE: the screen did not settle after the move"
read -r x0 y0 < <(position)
keys alt+f x
wait_exit 60
code=$?
[ "$code" -eq 0 ] && pass || fail "File > Exit ended with $code"
pid=""
grep -q '^WindowPos=0,1,' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "no WindowPos in the profile"

start
read -r x1 y1 < <(position)
[ "$x1" = "$x0" ] && [ "$y1" = "$y0" ] && pass || fail "main window at $x1,$y1 instead of $x0,$y0"
keys alt+f x
wait_exit 60 || fail "second run did not end with 0"
pid=""

echo "brimlet+ window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
