#!/bin/sh
# The simulator is the independent check of the suite: no source of it includes the access
# or object library, and no target of it links either. Usage: simulator_stands_alone.sh DIR
dir=${1:?usage: simulator_stands_alone.sh SIMULATOR_DIR}
[ -d "$dir" ] || { echo "simulator_stands_alone: no folder $dir" >&2; exit 2; }
status=0
includes=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](access|model)/' "$dir" \
    --include='*.h' --include='*.cpp')
if [ -n "$includes" ]; then
    echo "simulator sources include the libraries they check:" >&2
    echo "$includes" >&2
    status=1
fi
links=$(grep -rnE 'target_link_libraries\(.*[[:space:]](access|model)([[:space:]_)]|$)' "$dir" --include=CMakeLists.txt \
    | grep -vE '[[:space:]](access|model)_' )
if [ -n "$links" ]; then
    echo "simulator targets link the libraries they check:" >&2
    echo "$links" >&2
    status=1
fi
exit $status
