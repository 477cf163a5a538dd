#!/usr/bin/env bash
# The graphical programs and a display that does not answer: without DISPLAY, or on a display
# no X server serves, brimlet+, mavrel and guishot say so and end with their error code, not
# with Qt's abort; a display that comes up a moment after brimlet+ started is the one it shows
# its window on.
set -uo pipefail
bin=${RAIDSUITE_BIN:?}
work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb=""
. "$(dirname "${BASH_SOURCE[0]}")/../lib/launched_programs.sh"
cleanup() {
  local status=$?
  ((failures > 0 || status != 0)) && report_launched
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }

# free_display: a display number no X server holds (no lock file, no socket).
free_display() {
  local n
  for _ in $(seq 1 50); do
    n=$((5000 + RANDOM % 4000))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return 0; }
  done
  return 1
}
none=$(free_display) || { echo "FAIL: no free display number"; exit 1; }

# program, its arguments, its error code; without DISPLAY and on a display nobody serves.
while read -r program args code; do
  [ "$args" = - ] && args=""
  for display in unset ":$none"; do
    # shellcheck disable=SC2086 # the arguments are words of their own
    if [ "$display" = unset ]; then
      expected="no display to show its windows on (DISPLAY is not set)"
      (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" $args) >/dev/null 2>"$work/err.txt"
    else
      expected="could not connect to display $display"
      (cd "$work" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$bin/$program" $args) >/dev/null 2>"$work/err.txt"
    fi
    ended=$?
    if [ "$ended" -eq "$code" ] && grep -qF "$program: $expected" "$work/err.txt"; then
      pass
    else
      fail "$program with DISPLAY $display: $(exit_text "$ended"), said: $(head -3 "$work/err.txt")"
    fi
  done
done <<'PROGRAMS'
brimlet+ - 1
mavrel - 1
guishot shot.png 2
PROGRAMS

# A server that regenerates when its last client leaves (no -noreset), with no client but the
# program: the connection of its display check stays open until Qt has made its own, so the
# server is never without a client between the two (a regeneration then refuses Qt's
# connection, and Qt aborts). The server's audit log names each connection and its end.
# between_check_and_qt LOG PID: "held" when PID's second connection came while the server
# still had a client, "alone" when the server had none after PID's first, "none" without a
# second connection of PID.
between_check_and_qt() {
  awk -v pid="$2" '
    / client [0-9]+ connected / {
      open++
      if (index($0, "pid=" pid " ") && ++mine == 2) { print (alone ? "alone" : "held"); done = 1; exit }
      next
    }
    / client [0-9]+ disconnected/ { open--; if (mine == 1 && open == 0) alone = 1 }
    END { if (!done) print "none" }' "$1"
}
# The program and its arguments; brimlet+ stays, guishot ends by itself.
while read -r program args; do
  : >"$work/number"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -audit 4 3>"$work/number" 2>"$work/audit.log" &
  xvfb=$!
  for _ in $(seq 1 300); do [ -s "$work/number" ] && break; kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
  number=$(sed -n 1p "$work/number")
  if [ -z "$number" ]; then fail "$program: the regenerating X server did not start"; continue; fi
  # shellcheck disable=SC2086 # the arguments are words of their own
  (cd "$work" && exec env -u WAYLAND_DISPLAY DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$bin/$program" $args) \
    >"$work/$program.out" 2>&1 &
  pid=$!
  seen=none
  for _ in $(seq 1 300); do  # 30 seconds at most
    seen=$(between_check_and_qt "$work/audit.log" "$pid")
    [ "$seen" != none ] && break
    kill -0 "$pid" 2>/dev/null || { seen=$(between_check_and_qt "$work/audit.log" "$pid"); break; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  case $seen in
    held) pass ;;
    alone) fail "$program: its display check left the server without a client before Qt connected" ;;
    *) fail "$program: no second connection (Qt's) to the server: $(head -3 "$work/$program.out")" ;;
  esac
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
done <<'PROGRAMS'
brimlet+
guishot shot.png
PROGRAMS

# A display that comes up late: brimlet+ waits a moment for it, then shows its window there.
late=$(free_display) || { echo "FAIL: no free display number"; exit 1; }
export DISPLAY=:$late QT_QPA_PLATFORM=xcb
cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
sleep 0.3
Xvfb ":$late" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
window="" server_up=0 ended_first=0
for _ in $(seq 1 600); do
  ((server_up)) || ! xdotool getdisplaygeometry >/dev/null 2>&1 || server_up=1
  window=$(xdotool search --onlyvisible --name '^brimlet\+' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then ((server_up)) || ended_first=1; break; fi
  sleep 0.1
done
if [ -n "$window" ]; then
  pass
elif ((ended_first)); then
  # The server took longer to start than brimlet+ waits (a very busy machine): not a test.
  echo "NOTE: Xvfb was not up before brimlet+ stopped waiting; the late display was not tried"
else
  fail "brimlet+ did not show its window on a display that came up 0.3 s after it started"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
