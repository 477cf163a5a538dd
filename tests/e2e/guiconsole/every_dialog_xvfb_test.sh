#!/usr/bin/env bash
# Every dialog of brimlet+ opened on a 1024 x 768 X server (Xvfb), as the toolkit lays it out
# there: the dialog fit test runs on that screen instead of offscreen and leaves a shot of
# each dialog among the artefacts.
# Usage: every_dialog_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xvfb_session.sh" "$0" "$@"
bin=${RAIDSUITE_BIN:?}
fit=$bin/../tests/guiconsole_dialog_fit_tests
[ -x "$fit" ] || { echo "FAIL: no $fit"; exit 1; }
read -r sw sh < <(xdotool getdisplaygeometry)
((sw == 1024 && sh == 768)) && pass || fail "the screen is ${sw}x${sh}"
mkdir -p "$artefacts/dialogs"
if RAIDSUITE_SHOTS=$artefacts/dialogs timeout 300 "$fit" >"$work/fit.txt" 2>&1; then pass; else
  fail "a dialog does not fit the screen"
  grep -E 'Which is|dialog_fit_test.cpp:[0-9]+: [0-9]' "$work/fit.txt" | head -40
fi
shots=$(find "$artefacts/dialogs" -name 'dialog_fit_*.png' | wc -l)
((shots > 40)) && pass || fail "$shots dialogs shot"
echo "brimlet+ every dialog on 1024 x 768 test: $passes passed, $failures failed (screenshots in $artefacts/dialogs)"
[ "$failures" -eq 0 ]
