#!/usr/bin/env bash
# scripts/format with a clang-format of another version: it formats nothing and says which
# version it needs and which it found, whether that one is the binary it was given or the only
# one on the path.
set -u
format=${1:?usage: format_version_test.sh SCRIPTS_FORMAT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A clang-format 15 that would leave a mark if it were run on a source.
mkdir -p "$work/bin"
cat >"$work/bin/clang-format" <<'FAKE'
#!/bin/sh
[ "$1" = --version ] && { echo "Debian clang-format version 15.0.7"; exit 0; }
touch "$(dirname "$0")/../ran"
FAKE
chmod +x "$work/bin/clang-format"

# The case, what the formatter is called, what the words must hold.
while IFS='|' read -r case name words; do
  said=$(PATH="$work/bin:$PATH" CLANG_FORMAT=$name "$format" --check 2>&1)
  code=$?
  [ "$code" = 2 ] || fail "$case: exit code $code, not 2: $said"
  grep -qF -- "$words" <<<"$said" || fail "$case: no '$words' in: $said"
  grep -qF "needs clang-format 14" <<<"$said" || fail "$case: the version needed not named: $said"
done <<'CASES'
given another version|clang-format|clang-format is version 15.0.7
the version missing|clang-format-none|found only clang-format 15.0.7
CASES
[ -e "$work/ran" ] && fail "the other version was run on the sources"

echo "format version: $failures failed"
((failures == 0))
