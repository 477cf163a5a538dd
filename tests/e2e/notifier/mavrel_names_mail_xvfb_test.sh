#!/usr/bin/env bash
# mavrel under Xvfb with names beyond ASCII and a mail server that never answers: workstation
# names typed in the Workstation Names dialog receive the messages under the name typed; with a
# loopback listener that takes the connection and says nothing, the event's box comes within
# two seconds and the menus answer while the mail waits, and Exit ends at once, leaving the
# mails in the outbox.
# Usage: mavrel_names_mail_xvfb_test.sh ARTEFACT_DIR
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
now_ms() { date +%s%3N; }

# The silent listener: its log says when a connection comes and when it goes.
start_recorder "$work/listener.txt" --silent
probe() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
probed() { grep -q '^CLOSED' "$work/listener.txt" 2>/dev/null; }
{ wait_until 15 probe && wait_until 10 probed; } || { echo "FAIL: the listener did not start"; exit 1; }
# The probe's connections are counted apart from mavrel's.
probes=$(grep -c '^ACCEPTED' "$work/listener.txt")
write_mail_conf 30000

# mavrel.cnf: every 1000 ms, popup, log, network (no names yet) and mail to three recipients.
write_mavrel_cnf 1000 1 1 1 admin operator third@example.org
start_mavrel

# Settings, OK: the log file prompt (Escape keeps the name), then the workstation names typed.
keys "$main" alt+m s
wait_until 15 traced $'\tlabel\tLook for events every' && pass || fail "no settings dialog"
keys "$(other_window)" Return
if wait_until 15 has_window '^Log File Name$'; then
  pass
  keys "$(named_window '^Log File Name$')" Escape
else
  fail "no log file prompt"
fi
if wait_until 15 has_window '^Workstation Names$'; then
  pass
  dialog=$(named_window '^Workstation Names$')
  # xdotool types a letter the keyboard map lacks by binding it to a spare key for the one
  # keystroke and unbinding it a quarter of the delay later. The window must read the new map
  # in that time or the letter is lost, as it was at 20 ms on a loaded machine: 150 ms here.
  for name in 'Müller' 'Łukasz' '山田'; do
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool type --delay 600 "$name"
    xdotool key --delay 80 alt+a
  done
  # The list open, to look at the names as the dialog shows them.
  keys "$dialog" alt+Down
  shoot "$artefacts/mavrel_workstation_names.png"
  xdotool key Escape
  wait_settled_shot "$work/list_closed.png" 10 "$artefacts/mavrel_workstation_names.png" || echo "NOTE: the list did not close"
  keys "$dialog" Return
else
  fail "no Workstation Names dialog"
fi
if wait_until 15 has_window '^Mail Recipient Names$'; then
  pass
  keys "$(named_window '^Mail Recipient Names$')" Return
else
  fail "no Mail Recipient Names dialog"
fi
wait_until 15 no_other_window && pass || fail "the settings did not close"
stored() { /usr/bin/python3 - "$work/run/mavrel.cnf" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
count, at = struct.unpack_from('<H', data, 24)[0], struct.unpack_from('<H', data, 288)[0]
print('|'.join(data[at + 200 * i:at + 200 * (i + 1)].split(b'\0')[0].decode('utf-8', 'replace') for i in range(count)))
PY
}
[ "$(stored)" = 'Müller|Łukasz|山田' ] && pass || fail "mavrel.cnf holds the workstations '$(stored)'"

# The event: its box within two seconds while the mail waits on the silent server.
start=$(now_ms)
"$bin/ctrlsim" event text 1 "Fan 2 stopped" >/dev/null || fail "ctrlsim event"
if wait_until 10 other_window >/dev/null; then
  shown=$(now_ms)
  [ $((shown - start)) -le 2000 ] && pass || fail "the box came $((shown - start)) ms after the event"
  shoot "$artefacts/mavrel_box_while_mail_waits.png"
  wait_until 10 traced 'Fan 2 stopped' && pass || fail "the box's text is not in the trace"
  xdotool windowfocus --sync "$(other_window)" 2>/dev/null
  xdotool key Return
  wait_until 15 no_other_window && pass || fail "Return did not close the box"
else
  fail "no message box for the event"
fi
grep -q 'Fan 2 stopped' mavrel.log && pass || fail "the log lacks the event"
# The spooler holds the connection, waiting for a greeting that never comes.
waiting() { [ "$(grep -c '^ACCEPTED' "$work/listener.txt")" -gt "$probes" ]; }
wait_until 10 waiting && pass || fail "the mail never reached the listener"
[ "$(grep -c '^CLOSED' "$work/listener.txt")" -eq "$probes" ] && pass || fail "the connection closed while it should wait"

# Messages under the names as typed, and no inbox of a name converted twice.
for name in 'Müller' 'Łukasz' '山田'; do
  in_inbox() { "$bin/netmsg" list "$name" | grep -q 'Fan 2 stopped'; }
  wait_until 10 in_inbox && pass || fail "the inbox of $name lacks the event"
done
ls "$RAIDSUITE_ROOT/messages" > "$work/inboxes.txt"
grep -q 'Ã' "$work/inboxes.txt" && fail "an inbox of a name converted twice: $(cat "$work/inboxes.txt")" || pass

# The menus answer while the mail waits.
keys "$main" alt+m a
if wait_until 10 traced $'\tlabel\tVersion 2.01'; then
  pass
  keys "$(other_window)" Return
  wait_until 15 no_other_window && pass || fail "Return did not close the About box"
else
  fail "no About box while the mail waits"
fi

# Exit ends the wait at once (the timeout is 30 s a wait).
exit_start=$SECONDS
keys "$main" alt+m e
ended() { ! kill -0 "$pid" 2>/dev/null; }
if wait_until 10 ended; then
  reap "$pid"
  code=$?
  [ "$code" -eq 0 ] && pass || fail "Exit ended with $code"
  echo "exit took $((SECONDS - exit_start)) s"
else
  fail "mavrel did not end within 10 s of Exit"
fi
pid=""
closed_now() { [ "$(grep -c '^CLOSED' "$work/listener.txt")" -gt "$probes" ]; }
wait_until 10 closed_now && pass || fail "the listener's connection did not end with mavrel"
mails=$(ls "$RAIDSUITE_ROOT"/mail/outbox/*.eml 2>/dev/null | wc -l)
[ "$mails" -eq 3 ] && pass || fail "$mails mails in the outbox, not 3"
grep -q 'not sent before the mail output stopped; 3 mails wait in the outbox' mavrel.log && pass ||
  fail "the log does not say the mails wait: $(grep 'Cannot send' mavrel.log)"

echo "mavrel names and mail window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
