#!/usr/bin/env bash
# Expand Array in the logical window under Xvfb changes a RAID-0 array of two components to
# RAID-5 over one free disk, then (a fresh machine) to RAID-4 over two free disks. Each runs
# in two passes on the simulator's virtual clock, moved in small steps: the first pass's
# progress stays open through the parity build after the expansion, the second pass starts
# once the array is ready, and the array ends at the target level with every component.
# Usage: level_change_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"

# The default sample with its array made a RAID-0 of logical drives 1 and 3 (two 9 GB disks),
# and logical drive 7 with its host drive dropped, so that disks 0:3 and 0:4 are free.
raid0_machine() {
  rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
  "$bin/ctrlsim" init >/dev/null && "$bin/ctrlsim" dump >"$work/raid0.txt" || { echo "FAIL: ctrlsim init"; exit 1; }
  rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
  awk '
    /^\[/ { skip = ($0 == "[logical 0 7]" || $0 == "[host 0 2]") }
    skip { next }
    $0 == "level = 5" { $0 = "level = 0" }
    $0 == "components = 1 2 3 4" { $0 = "components = 1 3" }
    $0 == "name = \"RAID5\"" { $0 = "name = \"RAID0\"" }
    $0 == "clock = real" { $0 = "clock = virtual" }
    { print }' "$work/raid0.txt" >"$work/raid0_edited.txt"
  machine_file=$work/raid0_edited.txt
}
array_line() { "$bin/ctrlsim" show | grep -E '^ *array 1 '; }
array_is() { array_line | grep -qE "$1"; }
# advance_until SECONDS-A-STEP STEPS COMMAND...: moves the virtual clock in steps, giving the
# console's progress timer a moment after each, until COMMAND succeeds; 1 when it never did.
advance_until() {
  local step=$1 steps=$2 i
  shift 2
  for ((i = 0; i < steps; ++i)); do
    "$@" && return 0
    "$bin/ctrlsim" advance "$step" >/dev/null
    sleep 0.4
  done
  "$@"
}
# click_close ID: the Close button of a progress window, the full-width button below its
# text field, about 72% down the window.
click_close() {
  local wx wy ww wh
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$1" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh * 72 / 100)) click 1
}
caption() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# change_level NAME DISKS LEVEL-KEY LEVEL COMPONENTS: the Expand Drive dialog with the first
# DISKS free disks selected and RAID-LEVEL checked by its key, Yes to the question, then the two
# passes on the clock.
change_level() {
  local name=$1 disks=$2 key=$3 level=$4 components=$5 array ax ay dialog box i
  raid0_machine
  start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,640
  array_is 'RAID-0 +components 1 3 ' && pass || fail "$name: the machine has no RAID-0 of drives 1 and 3: $(array_line)"
  array=$(wait_picture "$res/bitmap126.png" "$artefacts/level_${name}_open.png" 30 | head -1)
  [ -n "$array" ] && pass || { fail "$name: no RAID-0 array picture"; exit_by_file_menu; return; }
  ax=$((${array%,*} + 16)); ay=$((${array#*,} + 16))
  click_settled "$ax" "$ay"
  xdotool windowfocus --sync "$main" 2>/dev/null
  xdotool key --delay 150 alt+c a e
  dialog=$(wait_window '^Expand Drive$' 30) && pass || { fail "$name: no Expand Drive dialog"; exit_by_file_menu; return; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  wait_settled_shot "$work/expand.png" 10 || echo "NOTE: the screen did not settle with the Expand Drive dialog"
  # The free disks' list (a row of icons) has the focus: the first, then shift+Right for each
  # further one.
  xdotool key Home space
  for ((i = 1; i < disks; ++i)); do xdotool key shift+Right; done
  # The marked disks show before the button is pressed.
  wait_settled_shot "$work/marked.png" 10 "$work/expand.png" || echo "NOTE: the marked disks do not show"
  xdotool key "alt+$key"
  shoot "$artefacts/level_${name}_dialog.png"
  xdotool key Return
  box=$(wait_window '^brimlet\+$' 30) && pass || fail "$name: no question before the change"
  shoot "$artefacts/level_${name}_question.png"
  [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key y
  wait_window 'Pass 1/2' 30 >/dev/null && pass || { fail "$name: no first pass"; exit_by_file_menu; return; }

  # Pass 1: the expansion to RAID-4 ends, the controller builds the new parity; the same
  # progress stays open meanwhile, and pass 2 has not started.
  advance_until 5 400 array_is 'RAID-4.* build$' && pass || fail "$name: no parity build after pass 1: $(array_line)"
  "$bin/guishot" "$artefacts/level_${name}_pass1_build.png" || fail "no screenshot"
  caption 'Pass 1/2' && pass || fail "$name: the first pass's progress closed during the build"
  caption 'Pass 2/2' && fail "$name: pass 2 started while the parity was built" || pass
  # Pass 2 once the build is done, then to its end.
  advance_until 5 400 caption 'Pass 2/2' && pass || fail "$name: no second pass: $(array_line)"
  "$bin/guishot" "$artefacts/level_${name}_pass2.png" || fail "no screenshot"
  xdotool search --onlyvisible --name '^brimlet\+$' >/dev/null 2>&1 && fail "$name: a box between the passes" || pass
  advance_until 5 600 array_is "RAID-$level +components $components .*ready" && pass ||
    fail "$name: the array did not end as RAID-$level of $components: $(array_line)"
  # The last pass's progress stays with Close enabled; a click on Close ends it.
  progress=$(xdotool search --onlyvisible --name 'Pass 2/2' 2>/dev/null | head -1)
  "$bin/guishot" "$artefacts/level_${name}_pass2_done.png" || fail "no screenshot"
  [ -n "$progress" ] && click_close "$progress"
  not_pass2() { ! caption 'Pass 2/2'; }
  wait_until 30 not_pass2 && pass || fail "$name: the last pass's progress did not close"
  xdotool key F5
  wait_picture "$res/bitmap123.png" "$artefacts/level_${name}_done.png" 30 >/dev/null && pass ||
    fail "$name: no ready array in the tree after the change"
  exit_by_file_menu
}

change_level raid5 1 5 5 '1 3 [0-9]+'
change_level raid4 2 4 4 '1 3 [0-9]+ [0-9]+'

echo "brimlet+ level change test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
