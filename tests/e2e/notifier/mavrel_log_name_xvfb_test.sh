#!/usr/bin/env bash
# mavrel under Xvfb: Settings, Return, and Return in the log file prompt keep the log as it was:
# the prompt starts from "mavrel.log" (not "mavrel.LOG"), asks nothing before a log it appends
# to, mavrel.cnf names the same file, and no second log starts beside it.
# Usage: mavrel_log_name_xvfb_test.sh ARTEFACT_DIR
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

start_recorder "$work/server.txt"
write_mail_conf 10000
write_mavrel_cnf 60000 0 1 0 admin@example.org
start_mavrel
wait_until 15 grep -q '^Opening log file at ' mavrel.log && pass || fail "the log did not open"

keys "$main" alt+m s
wait_until 15 traced $'\tlabel\tLook for events every' && pass || fail "no settings dialog"
keys "$(other_window)" Return
if wait_until 15 has_window '^Log File Name$'; then
  pass
  shoot "$artefacts/mavrel_log_name_prompt.png"
  prompt=$(named_window '^Log File Name$')
  keys "$prompt" Return
  prompt_gone() { ! has_window '^Log File Name$'; }
  wait_until 15 prompt_gone && pass || fail "Return did not take the log file name"
else
  fail "no log file prompt"
fi
# Mail is on: its recipient list follows, taken as it is.
if wait_until 15 has_window '^Mail Recipient Names$'; then
  keys "$(named_window '^Mail Recipient Names$')" Return
else
  fail "no recipient dialog"
fi
closed_again() { [ "$(grep -c '^Opening log file at ' mavrel.log)" -eq 2 ]; }
wait_until 15 closed_again && pass || fail "the log was not opened again: $(cat mavrel.log)"
grep -q $'\tlabel\t.*already exists' "$RAIDSUITE_GUI_TRACE" && fail "the prompt asked to replace the log" || pass
name=$(/usr/bin/python3 -c 'import sys; print(open(sys.argv[1], "rb").read()[28:288].split(b"\0")[0].decode())' mavrel.cnf)
[ "$(basename "$name")" = mavrel.log ] && pass || fail "mavrel.cnf names $name"
others=$(ls | grep -ixv 'mavrel.log' | grep -i '\.log$')
[ -z "$others" ] && pass || fail "a second log beside mavrel.log: $others"

keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 15 ended && pass || fail "mavrel did not end within 15 s of Exit"
pid=""

echo "mavrel log name window test: $passes passed, $failures failed (screenshot in $artefacts)"
[ "$failures" -eq 0 ]
