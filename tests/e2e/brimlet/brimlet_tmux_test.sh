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
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_tmux.sh"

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
drive_controller_list_and_menus

echo "$passes passed, $failures failed"
((failures == 0))
