# Shared by the mavrel mail window tests under Xvfb: a private machine directory (seeded, with
# mail on in win.ini), the run folder mavrel starts in, a widget trace, pass and fail counts,
# the windows titled Mavrel, and the recording SMTP server on a port the kernel gives it. The
# caller keeps in `pid` the mavrel it starts and in `server` the recorder, which cleanup ends.

work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
export RAIDSUITE_GUI_TRACE=$work/trace.txt
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR" "$work/run"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
server=""
. "$(dirname "${BASH_SOURCE[0]}")/launched_programs.sh"
cleanup() {
  local status=$?
  ((failures > 0 || status != 0)) && report_launched
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() { exit_if_lost_display; echo "FAIL: $*"; ended_note; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
traced() { grep -qF -- "$1" "$RAIDSUITE_GUI_TRACE"; }
mavrel_windows() { xdotool search --onlyvisible --name '^Mavrel$' 2>/dev/null | sort; }
# The newest window titled Mavrel other than the main window (`main`): a box or a dialog.
other_window() {
  local id
  id=$(mavrel_windows | grep -vx "$main" | tail -1)
  [ -n "$id" ] && echo "$id"
}
no_other_window() { [ -z "$(mavrel_windows | grep -vx "$main")" ]; }
named_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1; }
has_window() { [ -n "$(named_window "$1")" ]; }
keys() { xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key --delay 80 "${@:2}"; }

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
printf 'computer_name = E2EHOST\n' > "$RAIDSUITE_ROOT/os"
printf '[Mail]\nMAPI=1\n' > "$RAIDSUITE_ROOT/win.ini"

# start_recorder OUTFILE [OPTION...]: smtp_recorder.py on a loopback port the kernel gives it
# (a port chosen here and let go could be another test's by the time it binds), in `server`;
# its first line names the port, which goes to `port`. Ends the test when it names none.
start_recorder() {
  local out=$1
  shift
  /usr/bin/python3 "${RAIDSUITE_SOURCE:?}/platform/mail/tests/smtp_recorder.py" "127.0.0.1:0" "$out" "$@" &
  server=$!
  port=
  recorder_port() { port=$(sed -n 's/^PORT\t//p' "$out" 2>/dev/null) && [ -n "$port" ]; }
  wait_until 15 recorder_port || { echo "FAIL: the recorder named no port"; exit 1; }
}

# write_mail_conf TIMEOUT_MS: mail.conf (mode 0600) naming the recorder.
write_mail_conf() {
  printf 'smtp 127.0.0.1:%s\ntimeout %s\n' "$port" "$1" > "$RAIDSUITE_ROOT/mail.conf"
  chmod 600 "$RAIDSUITE_ROOT/mail.conf"
}

# write_mavrel_cnf INTERVAL_MS POPUP LOG REMOTE NAME...: the run folder's mavrel.cnf, mail on,
# the names its recipients.
write_mavrel_cnf() {
  /usr/bin/python3 - "$work/run/mavrel.cnf" "$@" <<'PY'
import struct, sys
interval, popup, log, remote = (int(v) for v in sys.argv[2:6])
names = [n.encode('utf-8') for n in sys.argv[6:]]
head = struct.pack('<IIIIIIHH', 0xDEADBEEF, interval, popup, log, remote, 1, 0, len(names)) + b'mavrel.log'.ljust(260, b'\0')
head += struct.pack('<HH', 292, 292)
open(sys.argv[1], 'wb').write(head + b''.join(n.ljust(200, b'\0') for n in names))
PY
}

# start_mavrel: mavrel in the run folder, in `pid`; its main window in `main`. Ends the test
# when no window comes.
start_mavrel() {
  cd "$work/run" || exit 1
  launch mavrel "$bin/mavrel"
  wait_until 30 has_window '^Mavrel$' && pass || { fail "no main window"; exit 1; }
  main=$(mavrel_windows | head -1)
}
