#!/usr/bin/env bash
# brimlet+ under Xvfb without a window manager: the events window's Save As over an existing
# file asks whether to replace it; after No the file dialog takes the keyboard again: a new
# name typed is saved, and, the second time, Esc closes the dialog. The old file stays.
# Usage: file_dialog_question_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}

. "$here/xvfb_session.sh" "$0" "$@"

"$bin/ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }
"$bin/ctrlsim" event text 1 "Cache battery low" >/dev/null || fail "ctrlsim event"
cat >"$RAIDSUITE_ROOT/brimlet+.INI" <<'INI'
[Controller]
Protocol=(Win. 9x/NT/2k)
Address=Local_Sys
CtrNo=0
[Settings]
WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740
EventWindowPos=0,1,-1,-1,-1,-1,0,0,900,660
INI
printf 'old events' > "$work/old.evt"

cd "$work" || exit 1
launch brimlet+ "$bin/brimlet+"
main=$(wait_main_window) || { fail "no main window"; exit 1; }
wait_until 15 test -f "$work/tezevt.tmp" && pass || fail "the events window did not poll (no temporary log)"
# The pointer away from every window: keys reach only the window that has the input focus.
xdotool mousemove --sync 1020 760

# ask_over_old: Save As, the old file's name and Return, and No in the question; 1 when a
# window did not come or go.
ask_over_old() {
  xdotool windowfocus --sync "$main" 2>/dev/null
  base=$(visible_windows)
  xdotool key --delay 100 alt+a
  wait_more_windows "$base" 30 || { fail "Alt+A opened no file dialog"; return 1; }
  wait_settled_shot "$work/file_dialog.png" 10 || echo "NOTE: the screen did not settle with the file dialog"
  dialog=$(visible_windows)
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 20 "$work/old.evt"
  xdotool key Return
  wait_more_windows "$dialog" 15 || { fail "no question before replacing old.evt"; return 1; }
  wait_settled_shot "$artefacts/file_dialog_question.png" 10 || echo "NOTE: the screen did not settle with the question"
  xdotool key Escape
  wait_until 15 at_most_windows "$dialog" || { fail "Esc did not answer the question"; return 1; }
  wait_settled_shot "$work/after_no.png" 10 || echo "NOTE: the screen did not settle after No"
}

# After No, a new name typed goes to the dialog.
if ask_over_old; then
  pass
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 20 "$work/new.evt"
  xdotool key Return
  wait_until 30 test -s "$work/new.evt" && pass || fail "after No the dialog took no name (no new.evt)"
  wait_until 15 at_most_windows "$base" && pass || fail "the dialog stayed after the new name"
fi
# After No, Esc closes the dialog.
if ask_over_old; then
  pass
  xdotool key Escape
  if wait_until 15 at_most_windows "$base"; then pass; else
    shoot "$artefacts/file_dialog_after_no.png"
    fail "after No, Esc did not close the file dialog"
  fi
fi
[ "$(cat "$work/old.evt")" = 'old events' ] && pass || fail "old.evt was replaced"

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key alt+f x
wait_until 10 program_ended
kill -0 "$pid" 2>/dev/null && kill "$pid"
pid=""

echo "file dialog question window test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
