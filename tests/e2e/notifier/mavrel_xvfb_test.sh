#!/usr/bin/env bash
# mavrel under Xvfb: a window of 140 x 120 pixels; an event brings its message box (Enter
# closes it) and reaches the log, the inbox and the outbox; the settings dialog and the About
# box by keyboard; Exit ends with 0; a machine without controllers says so and ends with 1; no
# display and an argument are refused.
# Usage: mavrel_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
artefacts=${1:?artefact directory}
bin=${RAIDSUITE_BIN:?}
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb_run.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/window_waits.sh"

if [ "${2:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  # Without a display first: mavrel says so and ends with 1; an argument gets the usage (2).
  failures=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/mavrel" >/dev/null 2>"$artefacts/nodisplay.txt"
  code=$?
  if [ "$code" -ne 1 ] || ! grep -q "no display" "$artefacts/nodisplay.txt"; then
    echo "FAIL: without a display: exit $code, $(cat "$artefacts/nodisplay.txt")"; failures=1
  fi
  "$bin/mavrel" --no-such-option >/dev/null 2>"$artefacts/usage.txt"
  code=$?
  if [ "$code" -ne 2 ] || ! grep -q "^usage: mavrel" "$artefacts/usage.txt"; then
    echo "FAIL: an argument: exit $code"; failures=1
  fi
  run_in_xvfb 1024x768x24 "$0" "$artefacts" --inner || failures=1
  exit "$failures"
fi
xvfb_display_ready

work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
export RAIDSUITE_GUI_TRACE=$work/trace.txt
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR" "$work/run"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
. "$(dirname "${BASH_SOURCE[0]}")/../lib/launched_programs.sh"
cleanup() {
  local status=$?
  ((failures > 0 || status != 0)) && report_launched
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() { exit_if_lost_display; echo "FAIL: $*"; ended_note; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }

# wait_for COMMAND... [bounded]: runs the command every 0.1 s for up to 30 s until it succeeds.
wait_for() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
traced() { grep -qF -- "$1" "$RAIDSUITE_GUI_TRACE"; }
# The visible windows titled exactly Mavrel (the main window and the boxes).
mavrel_windows() { xdotool search --onlyvisible --name '^Mavrel$' 2>/dev/null | sort; }
# A visible Mavrel window other than the main one: prints its id.
other_window() {
  local id
  id=$(mavrel_windows | grep -vx "$main" | tail -1)
  [ -n "$id" ] && echo "$id"
}
no_other_window() { [ -z "$(mavrel_windows | grep -vx "$main")" ]; }
# close_with KEY WHAT: the key to the box or dialog on top of the main window, which must close.
close_with() {
  xdotool windowfocus --sync "$(other_window)" 2>/dev/null
  xdotool key "$1"
  wait_for no_other_window && pass || fail "$1 did not close $2"
}

wait_exit() {  # wait_exit SECONDS: mavrel's exit code, or 255 when it did not end
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    if ! kill -0 "$pid" 2>/dev/null; then reap "$pid"; return $?; fi
    sleep 0.1
  done
  return 255
}
keys() { xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key --delay 80 "${@:2}"; }

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf 'computer_name = E2EHOST\n' > "$RAIDSUITE_ROOT/os"
printf '[Mail]\nMAPI=1\n' > "$RAIDSUITE_ROOT/win.ini"
# mavrel.cnf: every 1000 ms, every output on, one workstation, one recipient.
python3 - "$work/run/mavrel.cnf" <<'PY'
import struct, sys
head = struct.pack('<IIIIIIHH', 0xDEADBEEF, 1000, 1, 1, 1, 1, 1, 1) + b'mavrel.log'.ljust(260, b'\0')
head += struct.pack('<HH', 292, 492)
open(sys.argv[1], 'wb').write(head + b'ws1'.ljust(200, b'\0') + b'admin'.ljust(200, b'\0'))
PY

cd "$work/run"
launch mavrel "$bin/mavrel"
wait_for xdotool search --onlyvisible --name '^Mavrel$' && pass ||
  { fail "no main window"; exit 1; }
main=$(mavrel_windows | head -1)
# The program icon in the middle of the window's client area (the window is shown as it is
# without a window manager to minimise it).
icon=${RAIDSUITE_SOURCE:?}/notifier/res/bitmap101.png
icon_drawn() {
  "$bin/guishot" "$artefacts/mavrel_window.png" &&
    at=$("$bin/guishot" --find "$icon" "$artefacts/mavrel_window.png" | head -1) && [ -n "$at" ]
}
at=""
wait_for icon_drawn
geometry=$(xdotool getwindowgeometry "$main" 2>/dev/null)
wx=$(sed -n 's/.*Position: \([0-9]*\),.*/\1/p' <<<"$geometry"); ww=$(sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p' <<<"$geometry")
# The window's size: 140 x 120 pixels.
[ "$(sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' <<<"$geometry")" = 140x120 ] && pass || fail "window geometry '$geometry', not 140x120"
if [ -n "$at" ] && [ -n "$wx" ] && [ -n "$ww" ]; then
  # Centred across the window (its frame adds nothing to the width without a window manager).
  centre=$((${at%,*} + 16 - wx))
  [ $((centre - ww / 2)) -ge -1 ] && [ $((centre - ww / 2)) -le 1 ] && pass || fail "icon at $at, window at $wx width $ww"
else
  fail "the program icon is not in the window (at '$at', geometry '$geometry')"
fi

"$bin/ctrlsim" event text 1 "Fan 2 stopped" >/dev/null || fail "ctrlsim event"
if wait_for other_window; then
  pass
  shoot "$artefacts/mavrel_event_box.png"
  # The box's text through its widget tree: the time stamp line, then the event.
  wait_for traced 'Fan 2 stopped' && pass || fail "the box's text is not in the trace"
  grep -E $'^Mavrel\tlabel\t(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}\\\\nAdapter 0, .*Fan 2 stopped' \
    "$RAIDSUITE_GUI_TRACE" >/dev/null && pass || { fail "box text"; cat "$RAIDSUITE_GUI_TRACE"; }
  close_with Return "the box"
else
  fail "no message box for the event"
fi
wait_for grep -q 'Fan 2 stopped' mavrel.log && pass || fail "the log lacks the event"
in_inbox() { "$bin/netmsg" list ws1 | grep -q 'Fan 2 stopped'; }
wait_for in_inbox && pass || fail "the inbox lacks the event"
in_outbox() { grep -l 'Fan 2 stopped' "$RAIDSUITE_ROOT"/mail/outbox/*.eml; }
wait_for in_outbox && pass || fail "the outbox lacks the event"
grep -q '^Subject: Mavrel from E2EHOST' "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null && pass || fail "mail subject"
grep -q '^From: mavrel@E2EHOST' "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null && pass || fail "mail sender"

# Mavrel > Settings: the dialog shows its texts; Esc leaves it.
keys "$main" alt+m s
if wait_for traced $'\tlabel\tLook for events every'; then
  pass
  shoot "$artefacts/mavrel_settings.png"
  close_with Escape "the settings"
else
  fail "no settings dialog"
fi

# Mavrel > About.
keys "$main" alt+m a
if wait_for traced $'\tlabel\tVersion 2.01'; then
  pass
  shoot "$artefacts/mavrel_about.png"
  close_with Return "the About box"
else
  fail "no About box"
fi

# Mavrel > Exit: status 0, the log ends with its closing line.
keys "$main" alt+m e
wait_exit 60
code=$?
[ "$code" -eq 0 ] && pass || fail "Exit ended with $code"
pid=""
tail -c 200 mavrel.log | grep -q 'Closing log file at ' && pass || fail "the log does not end with its closing line"

# The none sample: "No controller found !", status 1.
"$bin/ctrlsim" init --sample none --force >/dev/null || fail "ctrlsim init none"
: > "$RAIDSUITE_GUI_TRACE"
launch mavrel_no_controller "$bin/mavrel"
any_window() { [ -n "$(mavrel_windows)" ]; }
if wait_for traced 'No controller found !' && wait_for any_window; then
  pass
  shoot "$artefacts/mavrel_no_controller.png"
  xdotool windowfocus --sync "$(mavrel_windows | tail -1)" 2>/dev/null
  xdotool key Return
else
  fail "no 'No controller found !' box"
fi
wait_exit 60
code=$?
[ "$code" -eq 1 ] && pass || fail "no controller ended with $code"
pid=""

echo "mavrel window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
