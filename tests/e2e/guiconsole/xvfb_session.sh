# Sourced by the window tests of brimlet+: runs the script once more inside an X server of its
# own (xvfb-run -a picks a free display, so parallel runs never share one), then gives it a
# working folder with the machine directory and the helpers that wait for windows.
#   . xvfb_session.sh "$0" ARTEFACT_DIR [--inner]
xvfb_script=$1
artefacts=${2:?artefact directory}
if [ "${3:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$xvfb_script" "$artefacts" --inner
fi

work=$(mktemp -d)
export RAIDSUITE_ROOT=$work/machine
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$RAIDSUITE_ROOT" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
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
