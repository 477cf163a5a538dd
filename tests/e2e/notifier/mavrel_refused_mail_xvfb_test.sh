#!/usr/bin/env bash
# mavrel under Xvfb with a mail server that refuses one recipient for good (550) and takes the
# other, over 20 polls with an event each: every mail of the one taken arrives, each refused
# mail is in mail/failed/ with the server's reply, and the refusal is one log line and one box.
# Usage: mavrel_refused_mail_xvfb_test.sh ARTEFACT_DIR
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

start_recorder "$work/server.txt" --refuse gone@example.org
write_mail_conf 10000
# A poll every 300 ms, log and mail to the refused recipient and to the admin.
write_mavrel_cnf 300 0 1 0 gone@example.org admin@example.org
start_mavrel

received() { grep -c '^MAIL' "$work/server.txt"; }
failed() { ls "$RAIDSUITE_ROOT"/mail/failed/*.eml 2>/dev/null | wc -l; }
polls=20
for i in $(seq 1 "$polls"); do
  "$bin/ctrlsim" event text 1 "Fan $i stopped" >/dev/null || fail "ctrlsim event $i"
  arrived() { [ "$(received)" -ge "$i" ] && [ "$(failed)" -ge "$i" ]; }
  wait_until 20 arrived || { fail "poll $i: $(received) mails received, $(failed) failed"; break; }
done
[ "$(received)" -eq "$polls" ] && pass || fail "$(received) mails received, not $polls"
[ "$(failed)" -eq "$polls" ] && pass || fail "$(failed) mails in mail/failed, not $polls"
outbox=$(ls "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null | wc -l)
[ "$outbox" -eq 0 ] && pass || fail "$outbox mails wait in the outbox"
# Every mail received went to the admin alone.
to_admin=$(/usr/bin/python3 - "$work/server.txt" <<'PY'
import base64, sys
lines = [l.rstrip('\n').split('\t') for l in open(sys.argv[1])]
print(sum(1 for f in lines if f[0] == 'MAIL' and base64.b64decode(f[3]) == b'admin@example.org'))
PY
)
[ "$to_admin" -eq "$polls" ] && pass || fail "$to_admin of the received mails went to the admin alone"
why=$(cat "$RAIDSUITE_ROOT"/mail/failed/*.why 2>/dev/null | sort -u)
[ "$why" = 'gone@example.org: RCPT refused: 550 5.1.1 <gone@example.org>: no such user here' ] && pass ||
  fail "the failed mails' reasons: $why"

# One box, with the server's reply.
wait_until 15 other_window >/dev/null && pass || fail "no box for the refusal"
shoot "$artefacts/mavrel_refused_mail_box.png"
boxes=$(grep -c $'^Mavrel\tlabel\tCannot send mail to gone@example.org: RCPT refused: 550 5.1.1' "$RAIDSUITE_GUI_TRACE")
[ "$boxes" -eq 1 ] && pass || fail "$boxes boxes for the refusal, not 1"
if box=$(other_window); then
  keys "$box" Return
  wait_until 15 no_other_window && pass || fail "Return did not close the box"
fi
# One log line.
lines=$(grep -c '^Cannot send mail to gone@example.org at .*: RCPT refused: 550 5.1.1 <gone@example.org>: no such user here; the mail is kept in ' mavrel.log)
[ "$lines" -eq 1 ] && pass || fail "$lines log lines for the refusal, not 1: $(grep -c 'Cannot send' mavrel.log) in all"
grep -q 'admin@example.org' mavrel.log && fail "the admin's mail is in the log: $(grep admin mavrel.log)" || pass

keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
if wait_until 15 ended; then
  reap "$pid"
  code=$?
  [ "$code" -eq 0 ] && pass || fail "Exit ended with $code"
else
  fail "mavrel did not end within 15 s of Exit"
fi
pid=""

echo "mavrel refused mail window test: $passes passed, $failures failed (screenshot in $artefacts)"
[ "$failures" -eq 0 ]
