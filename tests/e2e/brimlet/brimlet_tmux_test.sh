#!/usr/bin/env bash
# Drives brimlet's main loop (on a fake machine of two controllers) in tmux: the banner and
# the controller list with its feature letters, Enter for the Express Setup menu, F4 for the
# Advanced one, Esc and Esc for the quit question, 'n' back to the list, F10 for the other
# colours, a resized window picked up by F9, and Esc then 'y' ending with exit code 0. The
# command-line paths without a terminal are checked too. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_tmux_test.sh BRIMLET_FAKE_MACHINE}
sock="raidsuite-brimlet-$$-$RANDOM"
work=$(mktemp -d)
printf 'set -g default-terminal "xterm-256color"\n' > "$work/tmux.conf"
tm() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
cleanup() {
  local path
  path=$(tm display-message -p '#{socket_path}' 2>/dev/null)
  tm kill-server >/dev/null 2>&1
  [ -n "$path" ] && rm -f "$path"
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() {
  echo "FAIL: $*"
  tm capture-pane -p -t b 2>/dev/null | sed 's/^/  | /' | head -40
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }
wait_for() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    if tm capture-pane -p -t b 2>/dev/null | grep -qE -- "$pattern"; then return 0; fi
    sleep 0.05
  done
  return 1
}
wait_gone() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    if ! tm capture-pane -p -t b 2>/dev/null | grep -qE -- "$pattern"; then return 0; fi
    sleep 0.05
  done
  return 1
}
wait_file() {
  local file=$1 deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    [ -s "$file" ] && return 0
    sleep 0.05
  done
  return 1
}
step() {  # step NAME PATTERN KEYS...: sends the keys and waits for the pattern
  local name=$1 pattern=$2
  shift 2
  tm send-keys -t b "$@"
  if wait_for "$pattern" 10; then pass; else fail "$name: no '$pattern'"; fi
}

# Command line without a terminal.
cd "$work" || exit 1
if "$prog" -BOOK:x >"$work/out" 2>"$work/err"; then fail "-BOOK:x ended with 0"; else pass; fi
grep -q "Unknown command line parameter !" "$work/err" || fail "-BOOK:x: the text is not on standard error"
[ -s "$work/out" ] && fail "-BOOK:x wrote to standard output"
"$prog" /help >"$work/out" 2>&1 && grep -q "SAVEINFO\[0-9\]" "$work/out" && pass || fail "/help"
"$prog" -SAVEINFO1:Report.TXT 2>"$work/err" && [ -s "$work/Report.TXT" ] && pass || fail "SAVEINFO1:Report.TXT"
if "$prog" -saveinfo9 2>"$work/err"; then fail "-saveinfo9 ended with 0"; else pass; fi
grep -q "Invalid controller number." "$work/err" || fail "-saveinfo9: no M0009"

# The screens.
tm new-session -d -s b -x 80 -y 25 "sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
wait_for "Select Controller" 10 && pass || fail "no controller list"
wait_for "Varno\(R\) Zarvex  --  Version 2.09 - Mar 20 2002" 2 && pass || fail "no banner"
wait_for " 0   KV8623RZX +\[PCI 0/12\] +C 0 1 4 5 10 +2.32.01-R03B" 2 && pass || fail "no feature letters"
wait_for "Features: C:Chaining" 2 && pass || fail "no feature legend in the status line"
step "Enter" "Express Setup" Enter
step "F4" "Advanced Setup" F4
wait_for "Configure Physical Devices" 2 && pass || fail "advanced items"
step "Esc (menu)" "Select Controller" Escape
step "Esc (list)" "Do you really want to quit \? \(Y/N\)" Escape
step "n" "Select Controller" n
wait_gone "Do you really want to quit" 5 && pass || fail "question still up after n"

# F10: the other colour half. The same screen comes back in other colours.
before=$(tm capture-pane -e -p -t b)
text_before=$(tm capture-pane -p -t b)
tm send-keys -t b F10
deadline=$((SECONDS + 10))
changed=0
while ((SECONDS < deadline)); do
  after=$(tm capture-pane -e -p -t b)
  if [ "$after" != "$before" ] && [ "$(tm capture-pane -p -t b)" = "$text_before" ]; then changed=1; break; fi
  sleep 0.05
done
((changed)) && pass || fail "F10 did not change the colours"

# A larger window, then F9: the screen is rebuilt for the new size (status line at row 30).
tm resize-window -t b -x 100 -y 30 || fail "resize-window"
tm send-keys -t b F9
deadline=$((SECONDS + 10))
ok=0
while ((SECONDS < deadline)); do
  if tm capture-pane -p -t b | sed -n 30p | grep -q "Features: C:Chaining"; then ok=1; break; fi
  sleep 0.05
done
((ok)) && pass || fail "F9 did not pick up the new size"

step "Esc" "Do you really want to quit \? \(Y/N\)" Escape
step "y" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
