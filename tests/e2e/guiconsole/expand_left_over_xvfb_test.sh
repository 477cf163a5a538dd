#!/usr/bin/env bash
# brimlet+ under Xvfb on the default machine with its array a RAID-0 of logical drives 1 and 3
# and logical drive 7 left as a change stopped after making it of a free disk leaves a drive:
# no host drive, named after its disk (PD_A003). Expand Array lists the drive first, said for
# what it is; Remove Drive and Yes take it away, and its disk is listed as free instead.
# Usage: expand_left_over_xvfb_test.sh ARTEFACT_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${RAIDSUITE_BIN:?}
res=${RAIDSUITE_SOURCE:?}/guiconsole/app/res

xvfb_screen=1280x1024x24 . "$here/xvfb_session.sh" "$0" "$@"

rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
"$bin/ctrlsim" init >/dev/null && "$bin/ctrlsim" dump >"$work/default.txt" || { echo "FAIL: ctrlsim init"; exit 1; }
rm -rf "$RAIDSUITE_ROOT" && mkdir -p "$RAIDSUITE_ROOT"
awk '
  /^\[/ { section = $0; skip = ($0 == "[host 0 2]") }
  skip { next }
  $0 == "level = 5" { $0 = "level = 0" }
  $0 == "components = 1 2 3 4" { $0 = "components = 1 3" }
  $0 == "name = \"RAID5\"" { $0 = "name = \"RAID0\"" }
  section == "[logical 0 7]" && /^name = / { $0 = "name = \"PD_A003\"" }
  { print }' "$work/default.txt" >"$work/left_over.txt"
machine_file=$work/left_over.txt
drive7() { "$bin/ctrlsim" show | grep -E '^ *logical 7 '; }

start_on_default_machine WindowPos=0,1,-1,-1,-1,-1,0,0,1000,740 LogWindowPos=0,1,-1,-1,-1,-1,0,0,980,640
[ -n "$(drive7)" ] && pass || fail "no logical drive 7 on the machine"
array=$(wait_picture "$res/bitmap126.png" "$artefacts/left_over_open.png" 30 | head -1)
[ -n "$array" ] && pass || fail "no RAID-0 array picture"
if [ -n "$array" ]; then
  click_settled $((${array%,*} + 16)) $((${array#*,} + 16))
  xdotool windowfocus --sync "$main" 2>/dev/null
  xdotool key --delay 150 alt+c a e
  dialog=$(wait_window '^Expand Drive$' 30) && pass || fail "no Expand Drive dialog"
  if [ -n "$dialog" ]; then
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    wait_settled_shot "$work/expand.png" 10 || echo "NOTE: the screen did not settle with the Expand Drive dialog"
    # The first entry, the left-over drive, marked: Remove Drive is enabled for it.
    xdotool key Home space
    wait_settled_shot "$work/marked.png" 10 "$work/expand.png" || echo "NOTE: the marked entry does not show"
    shoot "$artefacts/expand_drive_left_over.png"
    xdotool key alt+r
    box=$(wait_window '^brimlet\+$' 30) && pass || fail "no question before the removal"
    shoot "$artefacts/expand_drive_left_over_question.png"
    [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key y
    gone() { [ -z "$(drive7)" ]; }
    wait_until 30 gone && pass || fail "drive 7 stays: $(drive7)"
    wait_no_window '^brimlet\+$' 30 && pass || fail "the question stays open"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    wait_settled_shot "$artefacts/expand_drive_disk_free.png" 10 "$work/marked.png" || fail "the list did not change"
    xdotool key Escape
    wait_no_window '^Expand Drive$' 30 && pass || fail "Esc did not close the dialog"
  fi
fi

exit_by_file_menu
echo "brimlet+ left-over drive test: $passes passed, $failures failed (screenshots in $artefacts)"
[ "$failures" -eq 0 ]
