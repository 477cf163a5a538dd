# Shared by the brimlet terminal tests: a private tmux server on its own socket, bounded waits
# on the pane, and the walk through the controller list and main menus that every brimlet
# screen test makes. The caller sets `sock` and `work` (a temporary folder) before sourcing.

# exit-empty off: ending the last session must not end the server, or a new session started
# at once can meet the server on its way out ("server exited unexpectedly").
# automatic-rename and allow-rename off: the helpers name session b as "-t b", and tmux takes
# a window whose name begins with "b" (a window renamed after the brimlet or bash in it) for
# that before the session: a second window would then not open ("index 0 in use"), and the
# pane read would be that window's rather than the selected one's.
printf 'set -g default-terminal "xterm-256color"\nset -g exit-empty off\nset -g automatic-rename off\nset -g allow-rename off\n' \
  > "$work/tmux.conf"
tm() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
# end_session: ends session b and what runs in it; the server stays up for the next session,
# for the same reason. Only end_server, at exit, ends the server.
end_session() { tm kill-session -t b >/dev/null 2>&1; }
# nap SECONDS: a pause without starting a process (a read that times out on a FIFO of our
# own), so that a poll on a loaded machine looks as often as it means to.
mkfifo "$work/nap.fifo"
exec {nap_fd}<>"$work/nap.fifo"
nap() { read -r -t "$1" -u "$nap_fd" || :; }
# poll_nap: the pause between two looks of a wait that counts its looks in `polls`: 0.05 s for
# its first second, 0.1 s up to its third, then 0.25 s. What comes at once is seen at once, and
# a long wait (a rebuild, a sanitizer build's slow start) costs few tmux clients.
poll_nap() {
  polls=$((polls + 1))
  if ((polls <= 20)); then nap 0.05; elif ((polls <= 40)); then nap 0.1; else nap 0.25; fi
}
# end_server: the server and its socket (which tmux leaves behind) go.
end_server() {
  local path
  path=$(tm display-message -p '#{socket_path}' 2>/dev/null)
  tm kill-server >/dev/null 2>&1
  [ -n "$path" ] && rm -f "$path"
}
cleanup() {
  end_server
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
. "$(dirname "${BASH_SOURCE[0]}")/exit_text.sh"
# fail MESSAGE: counts a failure and shows the pane; when the program in it has ended (the
# pane's command prints EXIT=status after it), says how, so that a crash reads as one.
fail() {
  local shown ended
  echo "FAIL: $*"
  if shown=$(tm capture-pane -p -t b 2>&1); then
    printf '%s\n' "$shown" | sed 's/^/  | /' | head -40
    ended=$(printf '%s\n' "$shown" | grep -oE 'EXIT=[0-9]+' | tail -1)
    [ -z "$ended" ] || echo "  (the program in the pane has ended: $(exit_text "${ended#EXIT=}"))"
  else
    echo "  (no pane to show: $shown)"
  fi
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }
# Both look once before they look at the clock: SECONDS counts whole seconds, so a wait of one
# second may find its deadline passed at once, and a pane already showing the answer must pass.
wait_for() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10})) polls=0
  while :; do
    if tm capture-pane -p -t b 2>/dev/null | grep -qE -- "$pattern"; then return 0; fi
    ((SECONDS < deadline)) || return 1
    poll_nap
  done
}
wait_gone() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10})) polls=0
  while :; do
    if ! tm capture-pane -p -t b 2>/dev/null | grep -qE -- "$pattern"; then return 0; fi
    ((SECONDS < deadline)) || return 1
    poll_nap
  done
}
# wait_settled [SECONDS]: until two captures of the pane 50 ms or more apart are the same
# (brimlet writes each frame at once, so a frame still on its way shows as a difference), kept
# in `pane_now`; 1 when the pane did not settle within SECONDS (3).
pane_now=""
wait_settled() {
  local deadline=$((SECONDS + ${1:-3})) next polls=0
  pane_now=$(tm capture-pane -p -t b 2>/dev/null)
  while ((SECONDS < deadline)); do
    poll_nap
    next=$(tm capture-pane -p -t b 2>/dev/null)
    [ "$next" = "$pane_now" ] && return 0
    pane_now=$next
  done
  return 1
}
# send_settled KEYS...: sends the keys, then waits (at most 3 seconds) until the pane has
# changed from what it showed before and stays the same over two captures 50 ms or more apart
# (kept in `pane_now`); 1 when it did not change. A key that draws nothing costs the whole
# wait: keep it for keys that change the screen.
send_settled() {
  local deadline=$((SECONDS + 3)) before next polls=0
  # One tmux command list: the pane as it was, then the keys.
  before=$(tm capture-pane -p -t b \; send-keys -t b "$@" 2>/dev/null)
  pane_now=$before
  while ((SECONDS < deadline)); do
    poll_nap
    next=$(tm capture-pane -p -t b 2>/dev/null)
    [ "$next" != "$before" ] && [ "$next" = "$pane_now" ] && return 0
    pane_now=$next
  done
  return 1
}
shown() {  # shown NAME PATTERN: the pattern on the pane within 3 s, counted as a check
  wait_for "$2" 3 && pass || fail "$1: no '$2'"
}
# keys_then SECONDS PATTERN KEYS...: sends the keys, then waits until the pane has changed
# from what it showed before them, shows PATTERN and stays the same over two captures 50 ms
# or more apart (kept in `pane_now`). A pattern already on the pane before the keys (the menu
# behind the dialog a key closes) says nothing about the keys: only the change does. Without
# a key (a single empty one: the first screen of a program just started) there is nothing to
# change, and the pattern alone is waited for. Sets `keys_miss` to what was missing when it
# returns 1: "change" or "pattern".
keys_miss=""
keys_then() {
  local deadline=$((SECONDS + $1)) pattern=$2 before="" last="" next polls=0
  shift 2
  if [ "$*" = "" ]; then
    before=$'\n(no keys)\n'
  else
    # One tmux command list: the pane as it was, then the keys.
    before=$(tm capture-pane -p -t b \; send-keys -t b "$@" 2>/dev/null)
  fi
  while :; do
    poll_nap
    next=$(tm capture-pane -p -t b 2>/dev/null)
    if [ "$next" != "$before" ] && [ "$next" = "$last" ] && grep -qE -- "$pattern" <<<"$next"; then
      pane_now=$next
      return 0
    fi
    last=$next
    if ((SECONDS >= deadline)); then
      if [ "$next" = "$before" ]; then keys_miss=change; else keys_miss=pattern; fi
      return 1
    fi
  done
}
step() {  # step NAME PATTERN KEYS...: keys_then with 10 s, counted as a check
  step_within 10 "$@"
}
step_within() {  # step_within SECONDS NAME PATTERN KEYS...: step with a wait of its own
  local seconds=$1 name=$2 pattern=$3
  shift 3
  if keys_then "$seconds" "$pattern" "$@"; then
    pass
  elif [ "$keys_miss" = change ]; then
    fail "$name: the pane did not change after the keys"
  else
    fail "$name: no '$pattern'"
  fi
}
# at_key_wait NAME KEY BACK: KEY moves the cursor and BACK moves it back, each seen on the
# pane's colours within 10 s. brimlet reads keys only between its requests, so once both are
# answered whatever it was doing before them is over: a request whose end draws nothing new
# (a list read again with the same rows) cannot still be on its way. That end may redraw the
# list (its cursor put back) after the pane was first read, so BACK is taken as answered when
# the pane is back at any screen it showed before the last one. Counted as a check.
at_key_wait() {
  local name=$1 deadline=$((SECONDS + 10)) next back="" i polls=0
  local -a seen
  seen[0]=$(tm capture-pane -e -p -t b \; send-keys -t b "$2" 2>/dev/null)
  while :; do
    next=$(tm capture-pane -e -p -t b 2>/dev/null)
    if [ "$next" != "${seen[-1]}" ]; then
      if [ -n "$back" ]; then
        for ((i = 0; i < ${#seen[@]} - 1; i++)); do
          [ "$next" = "${seen[i]}" ] && { pass; return 0; }
        done
      fi
      seen+=("$next")
      [ -n "$back" ] || { back=1; tm send-keys -t b "$3"; }
    fi
    if ((SECONDS >= deadline)); then
      if [ -z "$back" ]; then fail "$name: $2 did not move the cursor"; else fail "$name: $3 did not move it back"; fi
      return 1
    fi
    poll_nap
  done
}
# until_holds SECONDS COMMAND...: runs COMMAND until it succeeds (the first time at once); 1
# when it has not within SECONDS. A check of the machine after keys waits with it for the
# program's request instead of reading once before the request has gone out.
until_holds() {
  local deadline=$((SECONDS + $1)) polls=0
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    poll_nap
  done
}
# until_fails SECONDS COMMAND...: the same until COMMAND fails (an alarm switched off).
until_fails() {
  local deadline=$((SECONDS + $1)) polls=0
  shift
  while "$@"; do
    ((SECONDS < deadline)) || return 1
    poll_nap
  done
}
# holds FAILURE COMMAND...: until_holds with 10 s, counted as a check that says FAILURE when
# COMMAND never succeeded; holds_not the same for a COMMAND that must come to fail.
holds() {
  local failure=$1
  shift
  if until_holds 10 "$@"; then pass; else fail "$failure"; fi
}
holds_not() {
  local failure=$1
  shift
  if until_fails 10 "$@"; then pass; else fail "$failure"; fi
}

# A brimlet that offers more than one interface asks for it again each time it leaves the
# controller list (back from the quit question, new colours, a new size): the local one.
local_interface_if_asked() {
  if wait_for " Select interface " 2; then
    step "Enter (the local interface)" "Select Controller" Enter
  fi
}

# From the controller list: the feature legend, Enter for the Express Setup menu, F4 for the
# Advanced one, Esc and Esc for the quit question, 'n' back, F10 for the other colours, a
# resized window picked up by F9, and Esc then 'y' ending with exit code 0.
drive_controller_list_and_menus() {
  wait_for "Features: C:Chaining" 2 && pass || fail "no feature legend in the status line"
  step "Enter" "Express Setup" Enter
  step "F4" "Advanced Setup" F4
  wait_for "Configure Physical Devices" 2 && pass || fail "advanced items"
  step "Esc (menu)" "Select Controller" Escape
  step "Esc (list)" "Do you really want to quit \? \(Y/N\)" Escape
  step "n" "Select Controller|Select interface" n
  wait_gone "Do you really want to quit" 5 && pass || fail "question still up after n"
  local_interface_if_asked

  # F10: the same screen comes back in the other colours.
  before=$(tm capture-pane -e -p -t b)
  text_before=$(tm capture-pane -p -t b)
  tm send-keys -t b F10
  local_interface_if_asked
  deadline=$((SECONDS + 10))
  changed=0
  while ((SECONDS < deadline)); do
    after=$(tm capture-pane -e -p -t b)
    if [ "$after" != "$before" ] && [ "$(tm capture-pane -p -t b)" = "$text_before" ]; then changed=1; break; fi
    nap 0.05
  done
  ((changed)) && pass || fail "F10 did not change the colours"

  # A larger window, then F9: the screen is rebuilt for the new size (status line at row 30).
  tm resize-window -t b -x 100 -y 30 || fail "resize-window"
  tm send-keys -t b F9
  local_interface_if_asked
  deadline=$((SECONDS + 10))
  ok=0
  while ((SECONDS < deadline)); do
    if tm capture-pane -p -t b | sed -n 30p | grep -q "Features: C:Chaining"; then ok=1; break; fi
    nap 0.05
  done
  ((ok)) && pass || fail "F9 did not pick up the new size"

  step "Esc" "Do you really want to quit \? \(Y/N\)" Escape
  step "y" "EXIT=0" y
}
