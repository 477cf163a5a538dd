# Sourced by the window tests of brimlet+ that take their artefact folder as first argument:
# runs the script once more inside an X server of its own (a screen of `xvfb_screen`, by
# default 1024x768x24), then sets up what every window test shares.
#   . xvfb_session.sh "$0" ARTEFACT_DIR [--inner]
xvfb_script=$1
artefacts=${2:?artefact directory}
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb_run.sh"
if [ "${3:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  run_in_xvfb "${xvfb_screen:-1024x768x24}" "$xvfb_script" "$artefacts" --inner
  exit $?
fi
xvfb_display_ready
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_plus_xvfb.sh"
