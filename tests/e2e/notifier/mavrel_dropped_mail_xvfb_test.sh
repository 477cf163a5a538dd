#!/usr/bin/env bash
# mavrel under Xvfb with three recipients and a server that closes the connection in the
# middle of one recipient's data, over 20 polls with an event each: every mail of the other
# two arrives in its poll, the dropped recipient's mails go to mail/failed/ after a bounded
# number of broken sessions, nothing is left in the outbox, and it is said in two boxes and two
# log lines (the mail waits; the mail is given up), not once a poll.
# Usage: mavrel_dropped_mail_xvfb_test.sh ARTEFACT_DIR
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

start_recorder "$work/server.txt" --drop-data drop1@example.org
write_mail_conf 10000
write_mavrel_cnf 1000 0 1 0 good1@example.org drop1@example.org good2@example.org
start_mavrel

failed() { ls "$RAIDSUITE_ROOT"/mail/failed/*.eml 2>/dev/null | wc -l; }
waiting() { ls "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null | wc -l; }
polls=20
for i in $(seq 1 "$polls"); do
  "$bin/ctrlsim" event text 1 "Fan $i stopped" >/dev/null || fail "ctrlsim event $i"
  both() { [ "$(mailed "Fan $i stopped" good1@example.org)" -eq 1 ] && [ "$(mailed "Fan $i stopped" good2@example.org)" -eq 1 ]; }
  wait_until 20 both || { fail "poll $i: the good recipients' mails did not arrive; $(waiting) wait"; break; }
done
pass
given_up() { [ "$(failed)" -eq "$polls" ] && [ "$(waiting)" -eq 0 ]; }
wait_until 60 given_up && pass || fail "$(failed) mails in mail/failed, $(waiting) in the outbox"
[ "$(mailed "Fan 1 stopped" drop1@example.org)" -eq 0 ] && pass || fail "the server took a dropped mail"
drops=$(grep -c '^DROPPED' "$work/server.txt")
[ "$drops" -eq $((3 * polls)) ] && pass || fail "$drops sessions broken, not $((3 * polls))"
why=$(cat "$RAIDSUITE_ROOT"/mail/failed/*.why 2>/dev/null | sed 's/: .*;/: …;/' | sort -u)
[ "$why" = "drop1@example.org: …; the connection broke 3 times during this mail's transaction" ] && pass ||
  fail "the failed mails' reasons: $why"

lines=$(grep -c '^Cannot send mail to drop1@example.org at ' mavrel.log)
[ "$lines" -eq 2 ] && pass || fail "$lines log lines for the dropped recipient, not 2"
grep -q 'good[12]@example.org' mavrel.log && fail "a good recipient is in the log: $(grep good mavrel.log)" || pass
boxes=$(grep -c $'^Mavrel\tlabel\tCannot send mail to drop1@example.org' "$RAIDSUITE_GUI_TRACE")
[ "$boxes" -eq 2 ] && pass || fail "$boxes boxes for the dropped recipient, not 2"
shoot "$artefacts/mavrel_dropped_mail_box.png"
close_boxes


keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 15 ended && pass || fail "mavrel did not end within 15 s of Exit"
pid=""

echo "mavrel dropped mail window test: $passes passed, $failures failed (screenshot in $artefacts)"
[ "$failures" -eq 0 ]
