# Sourced by the window tests: bounded waits for what a program shows in its own time. The
# caller sets `bin` (the build's bin folder, for guishot) and, for shoot, defines `fail`.

# wait_until SECONDS COMMAND...: runs COMMAND every 0.2 seconds until it succeeds; 1 when it
# has not within SECONDS. The window tests wait with it for what a program shows in its own
# time (a slow machine, a sanitizer build) instead of a fixed sleep before a check.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while ! "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# wait_picture PICTURE SHOT [SECONDS]: takes screenshots into SHOT until the picture (a file)
# shows on it, then prints its places (x,y, one a line); 1 when it has not within SECONDS (15).
wait_picture() {
  local deadline=$((SECONDS + ${3:-15})) at
  while :; do
    if "$bin/guishot" "$2" 2>/dev/null; then
      at=$("$bin/guishot" --find "$1" "$2" 2>/dev/null)
      if [ -n "$at" ]; then printf '%s\n' "$at"; return 0; fi
    fi
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}

# wait_settled_shot SHOT [SECONDS] [BEFORE]: takes screenshots into SHOT until two in a row are
# the same (what was asked for has been drawn), and, with BEFORE (an earlier screenshot), until
# they differ from it; 1 when the screen did not settle so within SECONDS (10).
wait_settled_shot() {
  local deadline=$((SECONDS + ${2:-10})) before=${3:-} last="$1.last.png" shots=0
  rm -f "$last"
  while :; do
    if "$bin/guishot" "$1" 2>/dev/null; then
      if [ -f "$last" ] && cmp -s "$1" "$last" && { [ -z "$before" ] || ! cmp -s "$1" "$before"; }; then
        rm -f "$last"
        return 0
      fi
      cp -f "$1" "$last"
    fi
    ((SECONDS < deadline)) || { rm -f "$last"; return 1; }
    # Each look starts a screenshot program: quick looks first, fewer once the screen is slow.
    shots=$((shots + 1))
    if ((shots <= 10)); then sleep 0.05; elif ((shots <= 25)); then sleep 0.1; else sleep 0.25; fi
  done
}

# shoot FILE [BEFORE]: a screenshot into FILE once the screen has settled (a window just mapped
# may not be drawn yet) and, with BEFORE (an earlier screenshot), differs from it; counts a
# failure when none could be taken.
shoot() {
  wait_settled_shot "$1" 10 "${2:-}" && return 0
  [ -f "$1" ] && echo "NOTE: the screen did not settle for $1" || fail "no screenshot $1"
}
