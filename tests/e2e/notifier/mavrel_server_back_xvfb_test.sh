#!/usr/bin/env bash
# mavrel under Xvfb, mail every second poll, while its mail server is down for a dozen polls
# with an event each and then comes back with no new event: every mail that waited arrives
# within one poll interval and a few seconds of the server's return, once each.
# Usage: mavrel_server_back_xvfb_test.sh ARTEFACT_DIR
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
write_mail_conf 5000
interval_s=2
write_mavrel_cnf $((interval_s * 1000)) 0 1 0 admin@example.org
start_mavrel

"$bin/ctrlsim" event text 1 "Before" >/dev/null || fail "ctrlsim event Before"
first() { [ "$(mailed "Before")" -eq 1 ]; }
wait_until 20 first && pass || fail "the first mail did not arrive"

kill "$server" && wait "$server" 2>/dev/null
server=""
waiting() { ls "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null | wc -l; }
down=12
for i in $(seq 1 "$down"); do
  "$bin/ctrlsim" event text 1 "Down $i" >/dev/null || fail "ctrlsim event Down $i"
  queued() { logged "Down $i" && [ "$(waiting)" -ge "$i" ]; }
  wait_until 20 queued || { fail "Down $i: not logged or not queued ($(waiting) wait)"; break; }
done
# Every failed try is behind us: the refusals were said, and the mail waits.
wait_until 20 grep -q '^Cannot send mail to admin@example.org at ' mavrel.log && pass || fail "no log line for the failure"
[ "$(waiting)" -eq "$down" ] && pass || fail "$(waiting) mails wait, not $down"

# Back on the same port, with no new event: the spooler finds it by itself.
/usr/bin/python3 "${RAIDSUITE_SOURCE:?}/platform/mail/tests/smtp_recorder.py" "127.0.0.1:$port" "$work/server.txt" &
server=$!
# The deadline runs from when it listens again, not from its start on a loaded machine.
listening_again() { [ "$(grep -c "^PORT	" "$work/server.txt")" -ge 2 ]; }
wait_until 20 listening_again || fail "the recorder did not listen again"
all_back() { [ "$(waiting)" -eq 0 ] && [ "$(mailed "Down $down")" -eq 1 ]; }
if wait_until $((interval_s + 10)) all_back; then pass; else
  fail "$(waiting) mails still wait $((interval_s + 10)) s after the server's return"
fi
for i in 1 6 "$down"; do
  [ "$(mailed "Down $i")" -eq 1 ] && pass || fail "Down $i is in $(mailed "Down $i") mails"
done
# The spooler's report of the sent mail is taken on the window's next report tick, after the send.
wait_until 10 grep -q '^Mail to admin@example.org goes again at ' mavrel.log && pass || fail "the log does not say mail goes again"
shoot "$artefacts/mavrel_server_back.png"
close_boxes

keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 15 ended && pass || fail "mavrel did not end within 15 s of Exit"
pid=""

echo "mavrel server back window test: $passes passed, $failures failed (screenshot in $artefacts)"
[ "$failures" -eq 0 ]
