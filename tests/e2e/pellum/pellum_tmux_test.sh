#!/usr/bin/env bash
# Runs pellumcall Dialogs in tmux, as the setup program would on a terminal: the box shows
# its title, text and buttons, a key answers it, the answer is printed and logged, and the
# answers file is not consulted. Every wait has a deadline.
set -u
pellumcall=${1:?usage: pellum_tmux_test.sh PELLUMCALL}
work=$(mktemp -d)
sock="raidsuite-pellum-$$-$RANDOM"
# tm, cleanup, fail and the bounded wait_for on the pane "b".
. "$(dirname "$0")/../lib/brimlet_tmux.sh"

root="$work/root"
mkdir -p "$root"
printf 'OK\n' > "$root/msgbox.answers"

# scenario KEYWORD KEYS EXPECTED-RESULT-LINE-PATTERN TITLE-PATTERN
scenario() {
  local keyword=$1 keys=$2 expect=$3 title=$4
  end_session
  tm new-session -d -s b -x 160 -y 50 \
    "RAIDSUITE_ROOT='$root' '$pellumcall' Dialogs '$keyword'; echo \"RESULT=\$?\"; sleep 60"
  if ! wait_for "Enter = Cancel, Esc = Cancel:" 10; then fail "$keyword: no prompt"; return; fi
  wait_for "$title" 1 || fail "$keyword: title not shown"
  wait_for "^\[Stop\] " 1 || fail "$keyword: no stop icon"
  wait_for "Select OK to remove the I20 version" 1 || fail "$keyword: text not shown"
  wait_for "\[O\]K   <\[C\]ancel>" 1 || fail "$keyword: buttons not shown"
  tm send-keys -t b "$keys"
  wait_for "^$expect\$" 10 || fail "$keyword: result $expect not printed after $keys"
  wait_for "^RESULT=0\$" 10 || fail "$keyword: pellumcall did not exit 0"
}
scenario REM_I2O o '1 \(OK\)' "Confirm Removal of Existing Quarnel!!!"
scenario REM_SYSMAN c '2 \(Cancel\)' "Confirm Removal of Existing System Management Software!!!"
scenario REM_I2O Enter '2 \(Cancel\)' "Confirm Removal of Existing Quarnel!!!"
scenario REM_SYSMAN Escape '2 \(Cancel\)' "Confirm Removal of Existing System Management Software!!!"
scenario REM_SYSMAN O '1 \(OK\)' "Confirm Removal of Existing System Management Software!!!"

lines=$(grep -c ' flags=0x00000111 answer=[12] from=terminal$' "$root/msgbox.log" 2>/dev/null || true)
[ "$lines" = 5 ] || fail "msgbox.log holds $lines terminal boxes, not 5"
grep -q 'Select YES' "$root/msgbox.log" && fail "the REM_SYSMAN text still asks for YES or NO"
[ "$(cat "$root/msgbox.answers")" = OK ] || fail "the answers file was consulted on a terminal"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all pellum terminal scenarios passed"
