# Sourced by the window tests: runs a test script inside an X server of its own (Xvfb).
#
# The server chooses its display number itself (-displayfd): it takes the first number all of
# whose sockets it can bind and names it, so no two servers share a number, and none can take
# another's socket with it as it goes away (a number picked by looking for a free lock file
# could meet a server still on its way out, whose exit then unlinked the new server's socket,
# and a program started later in the test could not connect). The server runs with -noreset,
# as a desktop's does (its window manager stays connected), so it does not regenerate
# between one program's exit and the next one's start. The inner script checks the display
# before it begins (xvfb_display_ready), and a run that lost its display all the same (exit
# code 75) is made again on another server, at most three times.

XVFB_DISPLAY_LOST=75

# run_in_xvfb SCREEN COMMAND...: COMMAND on a fresh server with one screen of SCREEN
# (e.g. 1024x768x24); its exit code. A failed run shows what the X server said.
run_in_xvfb() {
  local screen=$1 attempt code folder server number
  shift
  folder=$(mktemp -d)
  for attempt in 1 2 3; do
    : >"$folder/number"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/number" >"$folder/server.log" 2>&1 &
    server=$!
    number=""
    for _ in $(seq 1 300); do  # 30 seconds at most for the server to name its display
      number=$(sed -n 1p "$folder/number")
      [ -n "$number" ] && [ "$(wc -l <"$folder/number")" -ge 1 ] && break
      number=""
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$number" ]; then
      echo "NOTE: the X server did not start (attempt $attempt)"
      code=1
    else
      DISPLAY=:$number "$@"
      code=$?
    fi
    kill "$server" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    if [ "$code" -ne 0 ] && [ -s "$folder/server.log" ]; then
      echo "--- the X server's log (display :$number):"
      tail -n 30 "$folder/server.log" | sed 's/^/  | /'
    fi
    [ -n "$number" ] && [ "$code" -ne "$XVFB_DISPLAY_LOST" ] && break
    [ -n "$number" ] && echo "NOTE: the X server went away (attempt $attempt); running again on another one"
    code=1
  done
  rm -rf "$folder"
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
