# Shared by the brimlet+ window tests under Xvfb: a private machine directory and runtime
# folder, pass and fail counts, and bounded waits for windows by name. The caller keeps in
# `pid` the program it starts, which cleanup ends.

work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
# launch, reap, and what the launched programs printed when the test fails.
. "$(dirname "${BASH_SOURCE[0]}")/launched_programs.sh"
# cleanup [STATUS]: on a failure (or a non-zero STATUS, by default the script's), what each
# program printed and how it ended; then the program `pid` is ended and the folder removed.
cleanup() {
  local status=${1:-$?}
  ((failures > 0 || status != 0)) && report_launched
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() { exit_if_lost_display; echo "FAIL: $*"; ended_note; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }

# wait_window TITLE-REGEX [SECONDS]: prints the window id once a window of that name is mapped;
# 1 when the time ran out or the program `pid` ended first.
wait_window() {
  local deadline=$((SECONDS + ${2:-15})) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
program_ended() { ! kill -0 "$pid" 2>/dev/null; }
# wait_main_window: the id of brimlet+'s main window (program `pid`) once mapped, within 60
# seconds; 1 when the program ended first or the time ran out (fail then makes the run again
# on another display when the program could not reach this one).
wait_main_window() {
  local deadline=$((SECONDS + 60)) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name '^brimlet\+' 2>/dev/null | head -1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wait_no_window() {
  local deadline=$((SECONDS + ${2:-15}))
  while ((SECONDS < deadline)); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# wait_until and wait_picture.
. "$(dirname "${BASH_SOURCE[0]}")/window_waits.sh"

# wait_picture_count PICTURE SHOT COUNT [SECONDS]: as wait_picture, until the picture shows
# exactly COUNT times; prints the count last seen, and returns 1 when it never was COUNT.
wait_picture_count() {
  local deadline=$((SECONDS + ${4:-15})) n=""
  while :; do
    if "$bin/guishot" "$2" 2>/dev/null; then
      n=$("$bin/guishot" --find "$1" "$2" 2>/dev/null | wc -l)
      [ "$n" -eq "$3" ] && { echo "$n"; return 0; }
    fi
    ((SECONDS < deadline)) || { echo "${n:-none}"; return 1; }
    sleep 0.3
  done
}

# visible_windows: how many windows are mapped; wait_more_windows N [SECONDS]: until more than
# N are (a popup menu has opened).
visible_windows() { xdotool search --onlyvisible --classname '.*' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
at_most_windows() { [ "$(visible_windows)" -le "$1" ]; }
wait_more_windows() { wait_until "${2:-10}" more_windows_than "$1"; }

# popup_at X Y: a right click at X,Y, then waits until the popup menu has opened, so that the
# keys that follow reach it; 1 when none opened within 30 seconds.
popup_at() {
  local before
  before=$(visible_windows)
  popup_windows_before=$before
  xdotool mousemove --sync "$1" "$2" click 3
  wait_more_windows "$before" 30 || return 1
  # Mapped is not yet drawn: the keys go to the menu once it shows.
  wait_settled_shot "$work/popup.png" 10 || echo "NOTE: the screen did not settle after the popup opened"
}

# close_popup: Esc to the popup popup_at opened; 1 when it is not gone within 10 seconds.
close_popup() {
  xdotool key Escape
  wait_until 10 at_most_windows "$popup_windows_before"
}

# start_on_default_machine SETTINGS...: seeds the default sample (or the one `sample` names,
# or the machine file `machine_file` names),
# writes a profile that reconnects to the local machine's controller 0 with these lines in
# [Settings] (window places), starts brimlet+ (with the words of `options`, if any) as `pid`
# and waits for its main window (`main`), focused.
start_on_default_machine() {
  "$bin/ctrlsim" init --sample "${sample:-default}" >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
  if [ -n "${machine_file:-}" ]; then
    "$bin/ctrlsim" load "$machine_file" >/dev/null || { echo "FAIL: ctrlsim load $machine_file"; exit 1; }
  fi
  {
    printf '[Controller]\nProtocol=(Win. 9x/NT/2k)\nAddress=Local_Sys\nCtrNo=0\n[Settings]\n'
    printf '%s\n' "$@"
  } >"$RAIDSUITE_ROOT/brimlet+.INI"
  # shellcheck disable=SC2086 # the flags and options are words of their own
  launch brimlet+ "$bin/brimlet+" ${BRIMLET_PLUS_FLAGS:-} ${options:-}
  main=$(wait_main_window) || { fail "no main window"; exit 1; }
  xdotool windowfocus --sync "$main" 2>/dev/null
  # The windows the profile reopens come up on their own: wait until the screen settles.
  wait_settled_shot "$work/started.png" 20 || echo "NOTE: the screen did not settle after the start"
}

# click_settled X Y [BUTTON]: clicks at X,Y, then waits until the screen has changed and settled
# (the click selected a node, so that the menu keys that follow act on it).
click_settled() {
  "$bin/guishot" "$work/before_click.png" 2>/dev/null
  xdotool mousemove --sync "$1" "$2" click "${3:-1}"
  wait_settled_shot "$work/after_click.png" 10 "$work/before_click.png" || echo "NOTE: the screen did not change after the click at $1,$2"
}

# click_picture PICTURE: clicks the middle of the first place on the screen showing the
# picture of the resource folder `res`; counts a pass, or a failure and returns 1 when none.
click_picture() {
  local at
  at=$(wait_picture "$res/$1" "$work/screen.png" 30 | head -1)
  [ -n "$at" ] && pass || { fail "no $1 on the screen"; return 1; }
  xdotool mousemove --sync $((${at%,*} + 16)) $((${at#*,} + 16)) click 1
  # The click selects the node: wait until the screen shows it (changed, then settled).
  wait_settled_shot "$work/clicked.png" 10 "$work/screen.png" || echo "NOTE: the screen did not change after the click on $1"
}

# close_by_escape ID TITLE-REGEX: Esc to the dialog, else a click on its bottom-right button
# (Esc does not always arrive at dialogs with edit fields on this X server); 0 once it is gone.
close_by_escape() {
  local wx wy ww wh
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key Escape
  wait_no_window "$2" 10 && return 0
  echo "NOTE: Esc did not close $2; closing it with the bottom-right button"
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$1" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  xdotool mousemove --sync $((wx + ww - 50)) $((wy + wh - 22)) click 1
  wait_no_window "$2" 30
}

# on_screen ID NAME: the window is no larger than a 1024 x 768 screen and lies whole on this one,
# its bottom row of buttons with it; counts a pass, or a failure naming its place.
on_screen() {
  local wx wy ww wh sw sh
  read -r wx wy ww wh < <(xdotool getwindowgeometry "$1" |
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  read -r sw sh < <(xdotool getdisplaygeometry)
  if [ -z "${wh:-}" ] || [ -z "${sh:-}" ]; then fail "$2: no geometry"; return 1; fi
  ((ww <= 1024 && wh <= 768 && wx + ww <= sw && wy + wh <= sh)) && pass ||
    fail "$2 reaches off a 1024 x 768 screen (${ww}x${wh} at $wx,$wy on ${sw}x${sh})"
}

# exit_by_file_menu: File > Exit in the main window (`main`); brimlet+ (`pid`) must end, with 0,
# within 60 seconds.
exit_by_file_menu() {
  xdotool windowfocus --sync "$main" 2>/dev/null
  xdotool key --delay 80 alt+f x
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "brimlet+ did not end"; else reap "$pid" && pass || fail "brimlet+ ended badly: $(how_ended "$pid")"; fi
  pid=""
}
