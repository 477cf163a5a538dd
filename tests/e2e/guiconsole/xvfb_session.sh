# Sourced by the window tests of brimlet+ that take their artefact folder as first argument:
# runs the script once more inside an X server of its own, then sets up what every window test
# shares. xvfb-run -a takes the first free display from -n on; tests started together would
# race for the same one, so each starts its search at a number of its own.
#   . xvfb_session.sh "$0" ARTEFACT_DIR [--inner]
xvfb_script=$1
artefacts=${2:?artefact directory}
if [ "${3:-}" != "--inner" ]; then
  mkdir -p "$artefacts"
  exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1024x768x24 -nolisten tcp" "$xvfb_script" "$artefacts" --inner
fi
. "$(dirname "${BASH_SOURCE[0]}")/../lib/brimlet_plus_xvfb.sh"
