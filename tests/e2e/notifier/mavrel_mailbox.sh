# What mavrel's log and the recording server hold, and its boxes closed, for the mavrel window
# tests: the caller runs in mavrel's run folder and keeps the recorder's file in
# $work/server.txt (tests/e2e/lib/mavrel_xvfb.sh).

# logged TEXT: an event of that text is in mavrel.log.
logged() { grep -qx "Adapter 0, $1" mavrel.log 2>/dev/null; }

# mailed TEXT [RECIPIENT]: how many mails the server took (for RECIPIENT, when given) that
# hold an event of that text.
mailed() {
  /usr/bin/python3 - "$work/server.txt" "$1" "${2:-}" <<'PY'
import base64, sys
out, text, to = sys.argv[1], sys.argv[2], sys.argv[3]
count = 0
for line in open(out, encoding='ascii'):
    f = line.rstrip('\n').split('\t')
    if f[0] != 'MAIL' or len(f) < 5:
        continue
    if to and base64.b64decode(f[3]).decode('utf-8') != to:
        continue
    body = base64.b64decode(f[4]).decode('utf-8', 'replace').replace('\r\n', '\n')
    count += ('\nAdapter 0, %s\n' % text) in body
print(count)
PY
}

# close_boxes: every box over the main window closed with Return, as a user would.
close_boxes() {
  local box _
  for _ in $(seq 1 10); do
    box=$(other_window) || break
    keys "$box" Return
    gone() { ! mavrel_windows | grep -qx "$box"; }
    wait_until 15 gone || { fail "Return did not close a box"; return; }
  done
  no_other_window && pass || fail "a box is still open"
}
