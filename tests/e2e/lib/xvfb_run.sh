# Sourced by the window tests: runs a test script inside an X server of its own (Xvfb).
#
# xvfb-run -a takes the first free display from -n on. Tests started together, or one started
# as another ends, can meet on a number whose old server is still going away and takes the new
# server's socket with it; the program under test then cannot connect. So each run starts its
# search at a random number of a wide range, the inner script checks the display before it
# begins (xvfb_display_ready), and a run that lost its display (exit code 75) is made again on
# another one, at most three times. The server runs with -noreset, as a desktop's does (its
# window manager stays connected): without it, the server regenerates each time its last
# client leaves, which in a test is between one program's exit and the next one's start.

XVFB_DISPLAY_LOST=75

# run_in_xvfb SCREEN COMMAND...: COMMAND on a fresh server with one screen of SCREEN
# (e.g. 1024x768x24); its exit code.
run_in_xvfb() {
  local screen=$1 attempt code server_log
  shift
  server_log=$(mktemp)
  for attempt in 1 2 3; do
    : >"$server_log"
    xvfb-run -a -n $((100 + RANDOM % 4000)) -e "$server_log" -s "-screen 0 $screen -nolisten tcp -noreset" "$@"
    code=$?
    # A failed run shows what the X server said, beside what the programs said.
    if [ "$code" -ne 0 ] && [ -s "$server_log" ]; then
      echo "--- the X server's log:"
      tail -n 30 "$server_log" | sed 's/^/  | /'
    fi
    [ "$code" -ne "$XVFB_DISPLAY_LOST" ] && break
    echo "NOTE: the X server went away (attempt $attempt); running again on another display"
    code=1
  done
  rm -f "$server_log"
  return "$code"
}

# xvfb_display_ready: inside the server, waits until it answers; exits with 75 when it does not
# within 10 seconds.
xvfb_display_ready() {
  local deadline=$((SECONDS + 10))
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { echo "NOTE: no X server on $DISPLAY"; exit "$XVFB_DISPLAY_LOST"; }
    sleep 0.2
  done
}

# exit_if_display_lost LOG: after a program did not come up, exits with 75 when its log says it
# could not reach the X server (the run is then made again), else returns.
exit_if_display_lost() {
  if grep -q "could not connect to display" "$1" 2>/dev/null; then
    echo "NOTE: the program could not reach the X server ${DISPLAY:-}"
    exit "$XVFB_DISPLAY_LOST"
  fi
}
