#!/usr/bin/env bash
# Runs the console demonstration in tmux: keys sent with send-keys come back as the key
# codes of the console, the framed yellow-on-blue window reads back with its box characters
# and colours, and after SIGTERM the terminal is back in its normal mode. A terminal smaller
# than 80 x 25, and input that is not a terminal, are refused. Every wait has a deadline.
set -u
demo=${1:?usage: console_tmux_test.sh CONSOLE_DEMO}
base="raidsuite-console-$$-$RANDOM"
work=$(mktemp -d)
# Each scenario gets a tmux server of its own (socket and configuration), so that a server
# that is still going away never meets the next scenario.
sock=""
sockets=()
use_server() {
  sock="$base-$1"
  sockets+=("$sock")
  printf 'set -g default-terminal "%s"\n' "$2" > "$work/$1.conf"
  conf="$work/$1.conf"
}
tm() { tmux -L "$sock" -f "$conf" "$@"; }
cleanup() {
  local s path
  for s in "${sockets[@]}"; do
    path=$(tmux -L "$s" display-message -p '#{socket_path}' 2>/dev/null)
    tmux -L "$s" kill-server >/dev/null 2>&1
    [ -n "$path" ] && rm -f "$path"
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  tm capture-pane -p -t demo 2>/dev/null | sed 's/^/  | /' | head -40
  failures=$((failures + 1))
}

# Waits until the pane shows text matching the pattern (grep -E), at most $2 seconds.
wait_for() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    if tm capture-pane -p -t demo 2>/dev/null | grep -qE -- "$pattern"; then return 0; fi
    sleep 0.05
  done
  return 1
}
# Waits until the pane's alternate-screen and cursor flags read "$1".
wait_flags() {
  local want=$1 deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    [ "$(tm display-message -p -t demo '#{alternate_on} #{cursor_flag}')" = "$want" ] && return 0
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

# Not a terminal: refused with a message, nothing drawn.
if out=$("$demo" </dev/null 2>&1); then fail "demo ran without a terminal"; fi
echo "$out" | grep -q "not a terminal" || fail "no refusal message without a terminal: $out"

run_scenario() {
  local term=$1 dir="$work/$1"
  mkdir -p "$dir"
  use_server "$term" "$term"
  tm new-session -d -s demo -x 100 -y 30 \
    "sh -c 'echo \$TERM > $dir/term; stty -g > $dir/before; $demo $dir/pid; echo \$? > $dir/exit; stty -g > $dir/after; echo DEMO-DONE; sleep 60'" \
    || { fail "$term: tmux did not start"; return; }
  wait_for "READY 100x30" 10 || { fail "$term: demo did not draw"; return; }
  [ "$(cat "$dir/term")" = "$term" ] || fail "$term: the pane runs with TERM=$(cat "$dir/term")"

  # Box characters and colours: bright yellow on blue (SGR 93 and 44) and a double frame.
  local colours
  colours=$(tm capture-pane -e -p -t demo)
  echo "$colours" | grep -q "╔═" || fail "$term: no double frame top-left in the capture"
  echo "$colours" | grep -q "╚═" || fail "$term: no double frame bottom-left in the capture"
  echo "$colours" | grep -q "║" || fail "$term: no frame side in the capture"
  echo "$colours" | grep -qE $'\e\\[([0-9;]*;)?93(;[0-9;]*)?m' || fail "$term: no bright yellow foreground"
  echo "$colours" | grep -qE $'\e\\[([0-9;]*;)?44(;[0-9;]*)?m' || fail "$term: no blue background"
  echo "$colours" | grep -q "░" || fail "$term: no light shade background"
  # The bottom-right cell was written and nothing scrolled.
  tm capture-pane -p -t demo | head -1 | grep -q "^TOPROW" || fail "$term: first row moved (scrolled?)"
  tm capture-pane -p -t demo | tail -1 | grep -q "Z$" || fail "$term: bottom-right cell missing"

  local keys=(F1 F10 Up Down Left Right Home End IC DC PPage NPage
              C-Left C-Right C-Home C-End C-PPage C-NPage C-F2 C-F4
              C-p C-t C-y Enter a Escape F5)
  local codes=(315 324 328 336 331 333 327 335 338 339 329 337
               371 372 375 373 388 374 351 353
               16 20 25 13 97 27 319)
  local i n code
  for i in "${!keys[@]}"; do
    n=$(printf '%03d' $((i + 1)))
    code=${codes[$i]}
    tm send-keys -t demo "${keys[$i]}"
    if ! wait_for "#$n key $code;" 5; then
      fail "$term: key ${keys[$i]} did not come back as $code"
      return
    fi
  done

  wait_file "$dir/pid" 5 || { fail "$term: no pid file"; return; }
  local pid
  pid=$(cat "$dir/pid")

  # SIGTSTP gives the terminal back; SIGCONT takes it again and redraws.
  kill -TSTP "$pid"
  wait_flags "0 1" 5 || fail "$term: stopped, but the terminal is not back in normal mode"
  kill -CONT "$pid"
  wait_flags "1 0" 5 || fail "$term: continued, but the demo's screen did not come back"
  wait_for "READY 100x30" 5 || fail "$term: screen not redrawn after SIGCONT"
  tm send-keys -t demo F2
  wait_for "#028 key 316;" 5 || fail "$term: keys not read after SIGCONT"

  # A size change is picked up when the program asks for the size again.
  tm resize-window -t demo -x 120 -y 40
  tm send-keys -t demo S
  wait_for "SIZE 120x40" 5 || fail "$term: the new terminal size was not picked up"

  # SIGTERM: the terminal returns to its normal mode.
  kill -TERM "$pid"
  wait_for "DEMO-DONE" 10 || { fail "$term: demo did not end on SIGTERM"; return; }
  [ "$(cat "$dir/exit")" = 143 ] || fail "$term: exit status $(cat "$dir/exit"), not the SIGTERM status"
  cmp -s "$dir/before" "$dir/after" || fail "$term: terminal settings not restored: $(cat "$dir/before") vs $(cat "$dir/after")"
  local flags
  flags=$(tm display-message -p -t demo '#{alternate_on} #{cursor_flag} #{wrap_flag}')
  [ "$flags" = "0 1 1" ] || fail "$term: alternate screen, cursor or autowrap not restored ($flags)"
  tm capture-pane -p -t demo | grep -q "READY" && fail "$term: the demo's screen is still shown"
}

run_scenario screen
if infocmp tmux-256color >/dev/null 2>&1; then run_scenario tmux-256color; fi

# A terminal smaller than 80 x 25 is refused.
use_server small screen
tm new-session -d -s demo -x 70 -y 20 "sh -c '$demo 2>&1; echo EXIT=\$?; sleep 60'"
wait_for "EXIT=2" 10 || fail "a 70x20 terminal was not refused"
wait_for "smaller than 80" 2 || fail "no message for the small terminal"

if ((failures > 0)); then
  echo "console_tmux_test: $failures failure(s)"
  exit 1
fi
echo "console_tmux_test: passed"
