# Sourced by the window tests: bounded waits for what a program shows in its own time. The
# caller sets `bin` (the build's bin folder, for guishot).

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
