#!/usr/bin/env bash
# mavrel under Xvfb, log and mail on, while its controller leaves its port and comes back
# (ctrlsim controller remove/put): the loss and the return are one box and one log line each,
# the events raised while it was away come with its return, and every event raised after the
# return reaches the log and the mailbox, as before the loss.
# Usage: mavrel_controller_return_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
artefacts=${1:?artefact directory}
bin=${RAIDSUITE_BIN:?}
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../lib/xvfb_run.sh"
. "$here/../lib/window_waits.sh"

if [ "${2:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  run_in_xvfb 1024x768x24 "$0" "$artefacts" --inner
  exit $?
fi
xvfb_display_ready

. "$here/../lib/mavrel_xvfb.sh"
. "$here/mavrel_mailbox.sh"

start_recorder "$work/server.txt"
write_mail_conf 10000
# A poll every second, log and mail to the admin, no popups.
write_mavrel_cnf 1000 0 1 0 admin@example.org
start_mavrel

# event TEXT: raised, then in the log and in the mailbox within 20 s.
event() {
  "$bin/ctrlsim" event text 1 "$1" >/dev/null || { fail "ctrlsim event $1"; return; }
  delivered() { logged "$1" && [ "$(mailed "$1")" -ge 1 ]; }
  wait_until 20 delivered "$1" && pass || fail "$1: $(logged "$1" && echo logged || echo 'not logged'), in $(mailed "$1") mails"
}
for i in 1 2 3; do event "Before $i"; done

# A removal is refused while a request is in flight (exit code 3): tried again.
removed() { "$bin/ctrlsim" controller remove 0 >/dev/null 2>&1; }
wait_until 15 removed && pass || fail "the controller was not removed"
lost_box() { traced $'\tlabel\tEvent reading error 0x1000ffff'; }
wait_until 20 lost_box && pass || fail "no box for the loss"
wait_until 20 grep -q '^Event reading error 0x1000ffff at ' mavrel.log && pass || fail "no log line for the loss"
shoot "$artefacts/mavrel_controller_lost.png"
# Raised while it is away: the controller keeps them, and they come with its return.
for i in 1 2 3; do "$bin/ctrlsim" event text 1 "Away $i" >/dev/null || fail "ctrlsim event Away $i"; done
"$bin/ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put 0 0"
wait_until 20 grep -q '^Controller 0 answers again at ' mavrel.log && pass || fail "no log line for the return"
back_box() { traced $'\tlabel\tController 0 answers again'; }
wait_until 20 back_box && pass || fail "no box for the return"
shoot "$artefacts/mavrel_controller_back.png"
close_boxes

for i in $(seq 1 10); do event "After $i"; done

# Each once: in the log, and in one mail.
for text in "Before 1" "Before 3" "Away 1" "Away 3" "After 1" "After 10"; do
  n=$(grep -c "^Adapter 0, $text\$" mavrel.log)
  [ "$n" -eq 1 ] && pass || fail "$text is in the log $n times"
  [ "$(mailed "$text")" -eq 1 ] && pass || fail "$text is in $(mailed "$text") mails"
done
lines=$(grep -c 'Event reading error' mavrel.log)
[ "$lines" -eq 1 ] && pass || fail "$lines log lines for the loss"
lines=$(grep -c 'answers again' mavrel.log)
[ "$lines" -eq 1 ] && pass || fail "$lines log lines for the return"
boxes=$(grep -c $'\tlabel\tEvent reading error' "$RAIDSUITE_GUI_TRACE")
[ "$boxes" -eq 1 ] && pass || fail "$boxes boxes for the loss"

keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 15 ended && pass || fail "mavrel did not end within 15 s of Exit"
pid=""

echo "mavrel controller return window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
