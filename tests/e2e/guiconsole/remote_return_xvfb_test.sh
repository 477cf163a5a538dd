#!/usr/bin/env bash
# brimlet+ under Xvfb logged in to dolvane on loopback as a read-only user, its logical window
# open, while the server stops and starts again: F5 with the server stopped says first, once,
# that the connection was lost, and asks for no login; the window keeps its tree; once the
# server runs again, with no key pressed, the console logs in again by itself and shows the
# server's three host drives, never an empty configuration. dolvane is stopped on every exit.
# Usage: remote_return_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"
export RAIDSUITE_GUI_TRACE=$work/trace.txt

server=$work/server
mkdir -p "$server"
. "$here/../lib/remote_server.sh"
trap 'status=$?; stop_server; cleanup "$status"' EXIT

start_remote_server
# A read-only user beside the administrator; the server reads its users when it starts.
users='HKLM\SYSTEM\CurrentControlSet\Services\Ombrix\Parameters\IOCTLSrv'
on_server regtool set "$users" user_1 sz viewer >/dev/null || fail "regtool user_1"
on_server regtool set "$users" passwd_1 sz Look >/dev/null || fail "regtool passwd_1"
on_server regtool set "$users" access_1 dword 1 >/dev/null || fail "regtool access_1"
stop_server
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" || { echo "FAIL: dolvane did not start again"; exit 1; }

"$bin/ctrlsim" init --sample none --force >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf '%s:%s server1.example server1\n' "$address" "$port" > "$RAIDSUITE_ROOT/hosts"
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=Sockets
MnameFlag=1
Address=server1.example
UserName=viewer
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,1240,1000
LogWindowPos=0,1,-1,-1,-1,-1,0,0,1200,900
INI

logins_asked() { grep -c $'^Access Control\tend' "$RAIDSUITE_GUI_TRACE" 2>/dev/null; }
lost_said() { grep -cF $'\tlabel\tThe connection to the machine was lost.' "$RAIDSUITE_GUI_TRACE" 2>/dev/null; }
host_drives() { "$bin/guishot" --find "$res/bitmap122.png" "$1" 2>/dev/null | wc -l; }

cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
if dialog=$(wait_window '^Access Control$' 60); then
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Tab
  xdotool type --delay 20 "Look"
  xdotool key Return
else
  fail "no Access Control at start"; exit 1
fi
main=$(wait_main_window) || { fail "no main window"; exit 1; }
three_shown() { "$bin/guishot" "$1" 2>/dev/null && [ "$(host_drives "$1")" -eq 3 ]; }
wait_until "$login_wait" three_shown "$artefacts/remote_return_start.png" && pass ||
  fail "the logical window does not show the server's three host drives ($(host_drives "$artefacts/remote_return_start.png"))"
asked_at_start=$(logins_asked)
: > "$RAIDSUITE_GUI_TRACE"

# The server stopped: F5 says the loss, and asks for nothing.
stop_server
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key F5
said() { [ "$(lost_said)" -ge 1 ]; }
wait_until 60 said && pass || fail "no \"The connection to the machine was lost.\""
[ "$(logins_asked)" = 0 ] && pass || fail "a login was asked of a server that does not answer"
shoot "$artefacts/remote_return_lost.png"
xdotool key Return
wait_settled_shot "$work/closed.png" 10 "$artefacts/remote_return_lost.png" || echo "NOTE: the message box did not close"
[ "$(host_drives "$work/closed.png")" -eq 3 ] && pass || fail "the tree was not kept while the server was away"

# The server runs again: with no key pressed the console logs in again and shows the tree read
# anew; nothing asks for the login, the loss was said once.
on_server ctrlsim journal --clear >/dev/null || fail "ctrlsim journal --clear"
on_server svcctl start Ombrix | grep -q "Ombrix: RUNNING" && pass || fail "dolvane did not start again"
# Read anew: requests of the console reach the server's controller again.
logged_in_again() {
  [ -n "$(on_server ctrlsim journal --last 1 2>/dev/null)" ] || return 1
  "$bin/guishot" "$artefacts/remote_return_back.png" 2>/dev/null || return 1
  [ "$(host_drives "$artefacts/remote_return_back.png")" -eq 3 ]
}
wait_until "$login_wait" logged_in_again && pass || fail "the tree is not shown after the server's return"
shoot "$artefacts/remote_return_back.png"
[ "$(logins_asked)" = 0 ] && pass || fail "the login was asked although the server took the one it was given"
[ "$(lost_said)" = 1 ] && pass || fail "the loss was said $(lost_said) times"
[ "$asked_at_start" -ge 1 ] || fail "the start asked no login"

exit_by_file_menu
echo "brimlet+ remote return test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
