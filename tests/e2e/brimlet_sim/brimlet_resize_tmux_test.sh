#!/usr/bin/env bash
# brimlet in a terminal resized while it waits for a key: at 100 x 30 the controller list;
# made 70 x 20 (too small for the screen) one line asks for a larger terminal and nothing
# else stands there; made 120 x 40 the whole screen is back, cell for cell and colour for
# colour as a brimlet started at 120 x 40 draws it. The same with the centred quit question
# open over the list; and a key typed at once after a resize, while the screen is drawn
# again, still answers it. Every wait has a deadline.
set -u
prog=${1:?usage: brimlet_resize_tmux_test.sh BRIMLET CTRLSIM}
ctrlsim=${2:?usage: brimlet_resize_tmux_test.sh BRIMLET CTRLSIM}
sock="raidsuite-brimlet-resize-$$-$RANDOM"
work=$(mktemp -d)
export RAIDSUITE_ROOT="$work/machine"
mkdir -p "$RAIDSUITE_ROOT"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
cd "$work" || exit 1
notice="Make the terminal at least 80 x 25."

start() {  # start SESSION WIDTH HEIGHT: brimlet on the local interface, at its controller list
  tm new-session -d -s "$1" -x "$2" -y "$3" \
    "env RAIDSUITE_ROOT='$RAIDSUITE_ROOT' sh -c '$prog; echo \"EXIT=\$?\"; sleep 60'" || { echo "FAIL: tmux"; exit 1; }
  local deadline=$((SECONDS + 15))
  until tm capture-pane -p -t "$1" 2>/dev/null | grep -q " Select interface "; do
    ((SECONDS < deadline)) || { fail "$1: no interface menu"; return 1; }
    sleep 0.05
  done
  tm send-keys -t "$1" Enter
  deadline=$((SECONDS + 10))
  until tm capture-pane -p -t "$1" | sed -n "${3}p" | grep -q "Features: C:Chaining"; do
    ((SECONDS < deadline)) || { fail "$1: no controller list with its status line"; return 1; }
    sleep 0.05
  done
  pass
}
# Waits until the pane of session ${1:-b} shows the same cells twice 0.2 s apart.
settled() {
  local a b session=${1:-b} deadline=$((SECONDS + 5))
  a=$(tm capture-pane -e -p -t "$session")
  while ((SECONDS < deadline)); do
    sleep 0.2
    b=$(tm capture-pane -e -p -t "$session")
    [ "$a" = "$b" ] && { printf '%s' "$b"; return 0; }
    a=$b
  done
  printf '%s' "$b"
}
# status_at ROW [SECONDS]: session b shows the status line in that row.
status_at() {
  local deadline=$((SECONDS + ${2:-10}))
  until tm capture-pane -p -t b | sed -n "${1}p" | grep -q "Features: C:Chaining"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
# same_as_fresh NAME: the settled pane of b equals the settled pane of the fresh session f.
same_as_fresh() {
  local resized fresh
  resized=$(settled b)
  fresh=$(settled f)
  if [ "$resized" = "$fresh" ]; then pass; else
    fail "$1: 120 x 40 after the resize differs from a fresh start at 120 x 40"
    diff <(printf '%s\n' "$fresh") <(printf '%s\n' "$resized") | head -20
  fi
}

start b 100 30
wait_for " 0   RS6120 +\[PCI 2/4\]" 2 && pass || fail "no controller row"

tm resize-window -t b -x 70 -y 20 || fail "resize-window 70 x 20"
wait_for "^$notice" 5 && pass || fail "70 x 20: no notice in the first line"
small=$(settled)
[ "$(printf '%s\n' "$small" | sed 's/\x1b\[[0-9;]*m//g' | grep -c '[^ ]')" = 1 ] && pass ||
  fail "70 x 20: more than the notice on the screen"

tm resize-window -t b -x 120 -y 40 || fail "resize-window 120 x 40"
deadline=$((SECONDS + 10))
until tm capture-pane -p -t b | sed -n 40p | grep -q "Features: C:Chaining"; do
  ((SECONDS < deadline)) || { fail "120 x 40: the status line is not in line 40"; break; }
  sleep 0.05
done
resized=$(settled)
printf '%s\n' "$resized" | grep -q "$notice" && fail "120 x 40: the notice is still there" || pass

start f 120 40
same_as_fresh "the controller list"

# ---- The centred quit question open over the list, through the same sizes ----
question="Do you really want to quit \? \(Y/N\)"
tm resize-window -t b -x 100 -y 30 || fail "resize-window 100 x 30"
status_at 30 && pass || fail "100 x 30: the status line is not in line 30"
step "Esc at 100 x 30" "$question" Escape
tm resize-window -t b -x 70 -y 20 || fail "resize-window 70 x 20"
wait_for "^$notice" 5 && pass || fail "70 x 20 with the question: no notice"
tm resize-window -t b -x 120 -y 40 || fail "resize-window 120 x 40"
# The leaving checks cleared the status line before the question: the notice goes instead.
wait_gone "^$notice" 10 && pass || fail "120 x 40 with the question: the notice stays"
wait_for "$question" 5 && pass || fail "120 x 40: the question is gone"
tm send-keys -t f Escape
deadline=$((SECONDS + 10))
until tm capture-pane -p -t f | grep -qE "$question"; do
  ((SECONDS < deadline)) || { fail "fresh start: no quit question"; break; }
  sleep 0.05
done
same_as_fresh "the quit question"
tm kill-session -t f >/dev/null 2>&1

# ---- A key typed at once after a resize, while the screen is drawn again ----
tm resize-window -t b -x 100 -y 30 \; send-keys -t b n || fail "resize-window 100 x 30 and n"
# No to the question goes back to the choice of the interface.
wait_for " Select interface " 5 && pass || fail "the n typed during the redraw was lost"
step "Enter (the local interface)" " 0   RS6120 +\[PCI 2/4\]" Enter
status_at 30 && pass || fail "100 x 30 after n: the status line is not in line 30"
# A key typed while the terminal is too small acts, but draws nothing over the notice; the
# screen that follows shows what it did.
tm resize-window -t b -x 70 -y 20 || fail "resize-window 70 x 20"
wait_for "^$notice" 5 && pass || fail "70 x 20: no notice"
tm send-keys -t b Escape
# A fixed wait, as nothing shows that the key was read: the Esc only opens the quit question
# behind the notice (the check after the resize below sees it), and asks the controller nothing.
sleep 0.5
tm capture-pane -p -t b | grep -q "^$notice" && pass || fail "a key drew over the notice"
tm resize-window -t b -x 100 -y 30 || fail "resize-window 100 x 30"
wait_for "$question" 5 && pass || fail "the Esc typed while too small was lost"

# The program goes on as before: 'y' ends it with 0.
step "y" "EXIT=0" y

echo "$passes passed, $failures failed"
((failures == 0))
