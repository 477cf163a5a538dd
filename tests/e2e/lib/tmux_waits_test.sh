#!/usr/bin/env bash
# The session and pane helpers of brimlet_tmux.sh. On a real tmux server: sessions ended and
# started again at once, each new one starting (a server killed between two sessions could
# take the next one with it on its way out). Then the pane waits against a pane that tmux
# stands in for: a wait whose answer is already on the pane passes even when its deadline has
# come (SECONDS counts whole seconds, so a one-second wait can start with its deadline
# passed), and a wait for what never shows ends, unanswered. A failure names a program in the
# pane that has ended, and how. And "-t b" names the session whatever the window in it is called.
set -u
work=$(mktemp -d)
sock="raidsuite-waits-$$"
. "$(dirname "$0")/brimlet_tmux.sh"

started=0
for _ in $(seq 1 25); do
  tm new-session -d -s b -x 80 -y 25 "sleep 60" 2>/dev/null && started=$((started + 1))
  end_session
done
((started == 25)) && pass || fail "only $started of 25 sessions started after the one before ended"

# "-t b" names the session even while the program in its window has a name beginning with
# "b" (bash, which writes, so that tmux would look at its name): a second window opens, and
# the pane read is the selected window's.
tm new-session -d -s b -x 80 -y 25 "env bash -c 'while :; do echo tick; sleep 0.2; done'" || fail "new-session"
# As long as tmux takes to rename a window after its program, were it let (2 s at most).
polls=0
while ((polls < 30)) && [ "$(tm display-message -p -t b:0 '#{window_name}')" != bash ]; do poll_nap; done
tm new-window -t b "echo the second window; sleep 60" && pass || fail "new-window: the session taken for its window"
wait_for "the second window" 3 && pass || fail "capture-pane: another window's pane read"
end_session
end_server

# The pane: one line, whatever `pane` says.
pane="Enter = Cancel"
tm() { [ "$1" = capture-pane ] && printf '%s\n' "$pane"; return 0; }

wait_for "Enter = Cancel" 0 && pass || fail "wait_for: the pane's answer missed at its deadline"
wait_gone "Esc = Cancel" 0 && pass || fail "wait_gone: a pane without the pattern missed at its deadline"
wait_for "never shown" 1 && fail "wait_for: found what the pane does not show" || pass
wait_gone "Enter = Cancel" 1 && fail "wait_gone: gone while the pane still shows it" || pass

# A failure shows the pane and, when the program in it died, how: signal or exit code.
# (Each fail runs in a subshell of its own, so the count here is untouched.)
said=$(pane=$'Select Controller\nEXIT=134'; fail "a step" 2>&1)
grep -q "killed by signal ABRT (6)" <<<"$said" && pass || fail "fail: a program killed by SIGABRT not named as such: $said"
said=$(pane="EXIT=1"; fail "a step" 2>&1)
grep -q "has ended: exited with 1" <<<"$said" && pass || fail "fail: an exit code not said: $said"
said=$(pane="Select Controller"; fail "a step" 2>&1)
grep -q "has ended" <<<"$said" && fail "fail: a running program said to have ended: $said" || pass

# A step against a pane that answers its keys late. The stand-in shows `pane_before` until the keys
# (sent in the command list that reads the pane as it was) and for `late` looks after them,
# then `pane_midway` for one look (a frame on its way), then `pane_after`. Each look is counted in a file
# (the pane is read in a subshell). The names are the stand-in's own: the waits' locals would
# hide plainer ones.
echo 0 >"$work/looks"
rm -f "$work/keys"
tm() {
  [ "$1" = capture-pane ] || return 0
  local looks
  if [ -e "$work/keys" ]; then
    looks=$(($(cat "$work/looks") + 1))
    echo "$looks" >"$work/looks"
    if ((looks <= late)); then printf '%s\n' "$pane_before"
    elif ((looks == late + 1)); then printf '%s\n' "$pane_midway"
    else printf '%s\n' "$pane_after"; fi
  else
    printf '%s\n' "$pane_before"
  fi
  [[ " $* " == *" send-keys "* ]] && : >"$work/keys"
  return 0
}
late_pane() {  # late_pane BEFORE MIDWAY AFTER LATE: a fresh stand-in pane
  pane_before=$1 pane_midway=$2 pane_after=$3 late=$4
  echo 0 >"$work/looks"
  rm -f "$work/keys"
}
# The dialog's pattern stands in the menu behind it: the step waits for the menu alone.
late_pane $'Configure Physical Devices\n  Lock the disk ? (Y/N)' $'Configure Physical Devices\n  Lock the' \
  $'Configure Physical Devices\n  Lock Disk' 5
step "a pattern already on the pane" "Configure Physical Devices" y
[ "$pane_now" = "$pane_after" ] && pass ||
  fail "step: returned on the pane before its keys took effect ($(cat "$work/looks") looks): '$pane_now'"
# Nothing changes after the keys: the step fails and says so.
late_pane "Select Controller" "Select Controller" "Select Controller" 0
said=$(step_within 1 "a key that draws nothing" "Select Controller" F12 2>&1)
grep -q "a key that draws nothing: the pane did not change after the keys" <<<"$said" && pass ||
  fail "step: a pane unchanged by its keys not failed as such: $said"
# Without a key (the first screen of a program), the pattern alone is waited for.
late_pane "Select interface" "Select interface" "Select interface" 0
step "no keys" "Select interface" "" && [ "$pane_now" = "Select interface" ] && pass ||
  fail "step: a step without keys waited for a change"

# at_key_wait against a program that reads its keys only after `busy` looks (a request on its
# way): it returns once both keys were answered, none left unread, also when the request's end
# first puts the cursor back from row `from` to row 0; a program that never reads them fails
# it, saying which key went unanswered. The stand-in keeps the cursor and the keys not yet
# read in files; each look after the busy ones reads one key.
keys_pane() { busy=$1; echo "${2:-0}" >"$work/cursor"; echo 0 >"$work/looks"; : >"$work/queue"; }
tm() {
  local looks cursor key
  if [ "$1" = capture-pane ]; then
    looks=$(($(cat "$work/looks") + 1))
    echo "$looks" >"$work/looks"
    cursor=$(cat "$work/cursor")
    if ((looks == busy + 1)) && ((cursor != 0)); then
      cursor=0  # the request's end: the list drawn again
      echo "$cursor" >"$work/cursor"
    elif ((looks > busy)) && [ -s "$work/queue" ]; then
      key=$(head -1 "$work/queue")
      sed -i 1d "$work/queue"
      if [ "$key" = Down ]; then cursor=$((cursor + 1)); else cursor=$((cursor - 1)); fi
      echo "$cursor" >"$work/cursor"
    fi
    printf 'the cursor on row %s\n' "$cursor"
  fi
  [[ " $* " == *" send-keys "* ]] && printf '%s\n' "${!#}" >>"$work/queue"
  return 0
}
for from in 0 3; do
  keys_pane 8 "$from"
  at_key_wait "a busy program" Down Up && [ ! -s "$work/queue" ] && [ "$(cat "$work/cursor")" = 0 ] && pass ||
    fail "at_key_wait from row $from: returned with keys unread ($(tr '\n' ' ' <"$work/queue")) or the cursor moved ($(cat "$work/cursor"))"
done
keys_pane 1000000
said=$(at_key_wait "a program that reads no key" Down Up 2>&1)
grep -q "a program that reads no key: Down did not move the cursor" <<<"$said" && pass ||
  fail "at_key_wait: a program that reads no key not failed as such: $said"

# until_holds and until_fails: until the command answers, looking again; 1 at their deadline.
echo 0 >"$work/tries"
third_try() { local n=$(($(cat "$work/tries") + 1)); echo "$n" >"$work/tries"; ((n >= 3)); }
until_holds 10 third_try && [ "$(cat "$work/tries")" = 3 ] && pass || fail "until_holds: stopped before the third try"
echo 0 >"$work/tries"
until_fails 10 eval '! third_try' && [ "$(cat "$work/tries")" = 3 ] && pass || fail "until_fails: stopped before the third try"
until_holds 1 false && fail "until_holds: a command that never succeeds held" || pass
until_fails 1 true && fail "until_fails: a command that never fails failed" || pass

echo "tmux waits: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
