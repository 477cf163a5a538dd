#!/usr/bin/env bash
# mavrel under Xvfb under a file size limit that its log reaches (standing for a full disk,
# SIGXFSZ ignored): the log keeps whole records only, the failure is one box and one line on
# standard error, the mail still goes, and once the limit is lifted the log goes on, saying
# what it could not take.
# Usage: mavrel_log_limit_xvfb_test.sh ARTEFACT_DIR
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
command -v prlimit >/dev/null || { echo "SKIP: prlimit is not installed"; exit 0; }

limit_kb=256
start_recorder "$work/server.txt"
write_mail_conf 10000
# A poll every 300 ms, log and mail; an old log that leaves room for a few records.
write_mavrel_cnf 300 0 1 0 admin@example.org
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "w").write("." * (int(sys.argv[2]) * 1024 - 700) + "\n\n")' \
  "$work/run/mavrel.log" "$limit_kb"
cd "$work/run" || exit 1
launch mavrel bash -c 'ulimit -S -f "$1" && trap "" XFSZ && exec "$0"' "$bin/mavrel" "$limit_kb"
wait_until 30 has_window '^Mavrel$' && pass || { fail "no main window"; exit 1; }
main=$(mavrel_windows | head -1)

box() { traced $'\tlabel\tCannot write to the log file '; }
raised=0
while ! box && ((raised < 60)); do
  raised=$((raised + 1))
  "$bin/ctrlsim" event text 1 "Disk $raised warm" >/dev/null || fail "ctrlsim event $raised"
  in_log_or_box() { logged "Disk $raised warm" || box; }
  wait_until 20 in_log_or_box || { fail "event $raised neither logged nor boxed"; break; }
done
box && pass || fail "no box after $raised events"
for i in 1 2 3; do "$bin/ctrlsim" event text 1 "Disk lost $i" >/dev/null || fail "ctrlsim event lost $i"; done
# The mail says mavrel has read them.
mailed_lost() { [ "$(mailed "Disk lost 3")" -eq 1 ]; }
wait_until 20 mailed_lost && pass || fail "the events beyond the limit were not mailed"
size=$(stat -c %s mavrel.log)
((size <= limit_kb * 1024)) && pass || fail "the log is $size bytes, beyond the limit"
[ "$(tail -c 2 mavrel.log | od -An -c | tr -d ' ')" = '\n\n' ] && pass || fail "the log ends in the middle of a record: $(tail -c 80 mavrel.log)"
grep -q 'Disk lost' mavrel.log && fail "an event beyond the limit is in the log" || pass
shoot "$artefacts/mavrel_log_limit_box.png"
boxes=$(grep -c $'\tlabel\tCannot write to the log file ' "$RAIDSUITE_GUI_TRACE")
[ "$boxes" -eq 1 ] && pass || fail "$boxes boxes for the log"
said=$(grep -c '^mavrel: cannot write to the log file .*: File too large$' "$work/mavrel.log")
[ "$said" -eq 1 ] && pass || fail "standard error said it $said times: $(cat "$work/mavrel.log")"

# Room again: the next event is logged after the line that says what is missing.
prlimit --pid "$pid" --fsize=unlimited: || fail "prlimit"
"$bin/ctrlsim" event text 1 "Disk back" >/dev/null || fail "ctrlsim event back"
wait_until 20 logged "Disk back" && pass || fail "the log did not go on with room again"
grep -q '^The log file could not be written from .* (File too large); what came meanwhile is not in it$' mavrel.log &&
  pass || fail "the log does not say what it could not take: $(tail -c 300 mavrel.log)"
close_boxes

keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 15 ended && pass || fail "mavrel did not end within 15 s of Exit"
pid=""

echo "mavrel log limit window test: $passes passed, $failures failed (screenshot in $artefacts)"
[ "$failures" -eq 0 ]
