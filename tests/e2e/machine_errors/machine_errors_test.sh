#!/usr/bin/env bash
# A machine directory that is a file, one below a file, a machine file cut short at a section
# boundary and an override file with a bad line: brimlet, ctrlsim and scripts/run name the
# directory or file and the reason, exit non-zero, and change nothing.
set -u
brimlet=$1
ctrlsim=$2
run=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# scripts/run in a copy of the tree whose setup and build steps do nothing and whose
# build/bin holds the programs under test, so that the run reaches its seeding and start.
runner=""
if [ -n "$run" ]; then
    mkdir -p "$work/tree/scripts" "$work/tree/build/bin"
    cp "$run" "$work/tree/scripts/run"
    printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/setup"
    printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/build"
    chmod +x "$work/tree/scripts/setup" "$work/tree/scripts/build"
    ln -s "$brimlet" "$work/tree/build/bin/brimlet"
    ln -s "$ctrlsim" "$work/tree/build/bin/ctrlsim"
    runner="$work/tree/scripts/run brimlet"
fi

# expect ROOT TEXT: every program exits non-zero and says TEXT on stderr.
expect() {
    local root=$1 text=$2 prog out code
    for prog in "$brimlet" "$ctrlsim show" ${runner:+"$runner"}; do
        out=$(RAIDSUITE_ROOT=$root timeout 20 $prog 2>&1 >/dev/null </dev/null)
        code=$?
        [ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "$prog on $root exited $code"
        case "$out" in *"$text"*) ;; *) fail "$prog on $root said '$out', not '$text'" ;; esac
        # The program refuses the file: it must not claim to go on without it.
        case "$out" in *ignored*) fail "$prog on $root said the file is ignored, and exited $code" ;; esac
    done
}

# A regular file where the directory should be, and a directory below a file.
echo data > "$work/plain"
expect "$work/plain" "machine directory $work/plain: is not a directory"
expect "$work/plain/below" "machine directory $work/plain/below: cannot be created"
[ "$(cat "$work/plain")" = data ] || fail "the file in the way was changed"

# A machine file cut at a section boundary: its [end] line is missing.
root="$work/cut"
RAIDSUITE_ROOT=$root "$ctrlsim" init --sample default >/dev/null || fail "init"
file="$root/controllers.txt"
grep -q '^\[end\]$' "$file" || fail "the machine file has no [end] line"
head -n "$(grep -n '^\[host 0 1\]' "$file" | cut -d: -f1)" "$file" | head -n -1 > "$work/cut.txt"
cp "$work/cut.txt" "$file"
lines=$(($(wc -l < "$file") + 1))
expect "$root" "line $lines: the file ends without its [end] line"
cmp -s "$file" "$work/cut.txt" || fail "the cut machine file was changed"

# An override file with a bad line.
root="$work/os"
RAIDSUITE_ROOT=$root "$ctrlsim" init --sample default >/dev/null || fail "init"
printf 'platform = nt\nmajor = five\n' > "$root/os"
cp "$root/os" "$work/os.txt"
expect "$root" "$root/os: line 2: bad value 'five' for major"
cmp -s "$root/os" "$work/os.txt" || fail "the override file was changed"

# A machine file gone beside the machine's journal, and a link to a machine file that is gone:
# the user's machine is not replaced by the default sample without a word.
root="$work/gone"
RAIDSUITE_ROOT=$root "$ctrlsim" init --sample empty >/dev/null || fail "init"
RAIDSUITE_ROOT=$root "$ctrlsim" show >/dev/null || fail "show"
[ -e "$root/controllers.journal" ] || fail "no journal after a request"
rm "$root/controllers.txt"
# brimlet meets it after its screen is up: it is not run here without a terminal.
lost_expect() {
  local prog out code
  for prog in "$ctrlsim show" ${runner:+"$runner"}; do
    out=$(RAIDSUITE_ROOT=$root timeout 20 $prog 2>&1 >/dev/null </dev/null)
    code=$?
    [ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "$prog on a lost machine exited $code"
    case "$out" in *"$1"*) ;; *) fail "$prog on a lost machine said '$out', not '$1'" ;; esac
  done
}
lost_expect "$root/controllers.txt: missing, while the directory holds the machine's journal"
[ -e "$root/controllers.txt" ] && fail "a missing machine file was seeded again"
ln -s "$work/nowhere.txt" "$root/controllers.txt"
lost_expect "$root/controllers.txt: a link to a file that does not exist"
[ -e "$work/nowhere.txt" ] && fail "a dangling link's target was seeded"
# ctrlsim init still seeds it when asked.
RAIDSUITE_ROOT=$root "$ctrlsim" init --sample empty >/dev/null || fail "init on a lost machine"
RAIDSUITE_ROOT=$root "$ctrlsim" show >/dev/null || fail "show after init on a lost machine"

# No permission (only where permissions bind: not for the superuser).
if [ "$(id -u)" -ne 0 ]; then
    mkdir -m 000 "$work/locked"
    expect "$work/locked" "machine directory $work/locked: cannot be used: Permission denied"
    chmod 700 "$work/locked"
fi

[ "$failures" -eq 0 ] && echo "machine errors: all cases passed"
exit $((failures > 0))
