#!/usr/bin/env bash
# brimlet+ under Xvfb logs in to dolvane on loopback: the server is the `default` sample on a
# machine directory and a loopback address of its own; the client, a machine without
# controllers whose hosts file names the server "server1.example", opens the Sockets
# transport by a double click, enters the name in the Sockets dialog and double-clicks the
# host: a wrong password in Access Control gives "Access denied!", the right one lists the
# remote controller; the next start asks with the profile's user name and reconnects. dolvane
# is stopped on every exit.
# Usage: remote_login_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=$here/../../../guiconsole/app/res

. "$here/xvfb_session.sh" "$0" "$@"
export RAIDSUITE_GUI_TRACE=$work/trace.txt

server=$work/server
mkdir -p "$server"
. "$here/../lib/remote_server.sh"
trap 'status=$?; stop_server; cleanup "$status"' EXIT

start_remote_server

# The client: no controllers of its own, the server's name, the selection window reopened.
"$bin/ctrlsim" init --sample none --force >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf '%s:%s server1.example server1\n' "$address" "$port" > "$RAIDSUITE_ROOT/hosts"
printf '[Settings]\nWindowPos=0,1,-1,-1,-1,-1,0,0,1000,740\nContrWindowPos=0,1,-1,-1,-1,-1,0,0,600,500\n' \
  > "$RAIDSUITE_ROOT/brimlet+.INI"

traced() { grep -qF -- "$1" "$RAIDSUITE_GUI_TRACE" 2>/dev/null; }
wait_traced() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do traced "$1" && return 0; sleep 0.1; done
  return 1
}
# find_picture ID SHOT: the last place (x,y) of picture ID on the screenshot, lowest on screen.
find_picture() { "$bin/guishot" --find "$res/bitmap$1.png" "$2" | sort -t, -k2,2n | tail -1; }
double_click_at() {  # double_click_at X,Y: the middle of the 32-pixel icon there
  xdotool mousemove --sync $((${1%,*} + 16)) $((${1#*,} + 16)) click --repeat 2 --delay 80 1
}
# login PASSWORD: double-clicks the server's icon and answers Access Control.
login() {
  "$bin/guishot" "$work/hosts.png" || fail "no screenshot"
  local host
  host=$(find_picture 156 "$work/hosts.png")
  [ -n "$host" ] || { fail "no answering host on the screen"; return 1; }
  : > "$RAIDSUITE_GUI_TRACE"
  double_click_at "$host"
  local dialog
  dialog=$(wait_window '^Access Control$' 30) || { fail "no Access Control dialog"; return 1; }
  wait_traced $'Access Control\tedit\tserver1.example' && pass || { fail "Access Control does not name the machine"; cat "$RAIDSUITE_GUI_TRACE"; }
  traced $'Access Control\tedit\tSockets' && pass || fail "Access Control does not name the protocol"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool type --delay 20 "admin"
  xdotool key Tab
  xdotool type --delay 20 "$1"
  wait_settled_shot "$artefacts/remote_access_control.png" 10 || true
  xdotool key Return
}

cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window"; exit 1; }
wait_window '^brimlet\+ - Select Controller$' 30 >/dev/null || fail "the selection window did not reopen"
xdotool windowfocus --sync "$main" 2>/dev/null

# The second transport is the sockets transport: a double click asks for the machine.
n=$(wait_picture_count "$res/bitmap154.png" "$work/start.png" 2 30) && pass || fail "not two transports ($n)"
transport=$(find_picture 154 "$work/start.png")
: > "$RAIDSUITE_GUI_TRACE"
double_click_at "$transport"
sockets=$(wait_window '^Sockets$' 30) && pass || { fail "no Sockets dialog"; exit 1; }
xdotool windowfocus --sync "$sockets" 2>/dev/null
xdotool type --delay 20 "server1.example"
wait_settled_shot "$artefacts/remote_sockets.png" 10 || true
xdotool key Return
wait_no_window '^Sockets$' 30 && pass || fail "Enter did not close the Sockets dialog"
wait_picture "$res/bitmap156.png" "$work/hosts.png" 30 >/dev/null || fail "the machine does not answer on the screen"

# A wrong password: "Access denied!", nothing beyond the host.
if login "wrong"; then
  wait_traced $'\tlabel\tAccess denied!' && pass || { fail "no \"Access denied!\""; cat "$RAIDSUITE_GUI_TRACE"; }
  shoot "$artefacts/remote_access_denied.png"
  xdotool key Return
  shoot "$work/denied.png"
  [ -z "$(find_picture 111 "$work/denied.png")" ] && pass || fail "a controller is listed after a wrong password"
fi

# The right password: the remote controller is listed beside its host.
if login "Secret"; then
  wait_picture "$res/bitmap111.png" "$artefacts/remote_controller.png" 30 >/dev/null
  traced "Access denied!" && fail "the right password was refused" || pass
  ctrl=$(find_picture 111 "$artefacts/remote_controller.png")
  host=$(find_picture 156 "$artefacts/remote_controller.png")
  if [ -n "$ctrl" ] && [ -n "$host" ]; then
    # Controllers stand 132 pixels right of their host, in the host's row.
    [ $((${ctrl%,*} - ${host%,*})) -eq 132 ] && [ "${ctrl#*,}" -eq "${host#*,}" ] && pass \
      || fail "controller at $ctrl, host at $host"
    # A double click selects it: the view menus are then enabled (Alt+V, P opens the window).
    double_click_at "$ctrl"
    opened=0
    for attempt in 1 2 3; do  # the menu entry is enabled once the selection has been made
      xdotool windowfocus --sync "$main" 2>/dev/null
      xdotool key --delay 100 alt+v p
      wait_window '^brimlet\+ - Physical Configuration' 20 >/dev/null && { opened=1; break; }
      xdotool key Escape Escape
    done
    [ $opened = 1 ] && pass || fail "the remote controller could not be selected"
    wait_settled_shot "$artefacts/remote_physical.png" 10 || true
  else
    fail "no remote controller listed (controller '$ctrl', host '$host')"
  fi
fi

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key alt+f x
wait_until 10 program_ended
kill -0 "$pid" 2>/dev/null && kill "$pid"
pid=""
grep -q '^Address=server1.example' "$RAIDSUITE_ROOT/brimlet+.INI" && pass || fail "the profile does not keep the machine"
grep -qi 'Secret' "$RAIDSUITE_ROOT/brimlet+.INI" && fail "the password reached the profile" || pass

# The next start reconnects: Access Control asks with the profile's user name, and the
# password brings back the remote controller with its physical window.
: > "$RAIDSUITE_GUI_TRACE"
launch brimlet+_again "$bin/brimlet+"
if dialog=$(wait_window '^Access Control$' 60); then
  wait_traced $'Access Control\tedit\tadmin' && pass || { fail "the user name is not the profile's"; cat "$RAIDSUITE_GUI_TRACE"; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Tab
  xdotool type --delay 20 "Secret"
  xdotool key Return
  wait_window '^brimlet\+ - Physical Configuration' 60 >/dev/null && pass \
    || fail "the remote controller was not selected again at start"
  wait_settled_shot "$artefacts/remote_reconnected.png" 10 || true
else
  fail "no Access Control at start"
fi
main=$(wait_window '^brimlet\+' 5) && xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key alt+f x
wait_until 10 program_ended
kill -0 "$pid" 2>/dev/null && kill "$pid"
pid=""
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
