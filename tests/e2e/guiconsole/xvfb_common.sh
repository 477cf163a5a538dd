# Sourced by the brimlet+ window tests: runs the test again on a display of its own, gives it
# a fresh machine directory and the helpers for counting and waiting for windows.
# Needs: artefacts (directory), the test's own arguments in "$@".
if [ "${2:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  # -a: a free display number, so that parallel runs never share a server.
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$artefacts" --inner
fi

work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }

# wait_window TITLE-REGEX [SECONDS]: prints the window id once a window of that name is mapped.
wait_window() {
  local deadline=$((SECONDS + ${2:-15})) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
wait_no_window() {
  local deadline=$((SECONDS + ${2:-15}))
  while ((SECONDS < deadline)); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
