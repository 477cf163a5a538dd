#!/usr/bin/env bash
# Runs every program of build/bin with its help option and with an option it does not know,
# and checks the exit code and on which stream the answer comes, against the table below.
# A program in build/bin that the table does not name fails the test, so that a new one
# gets its row. Prints the table of what each program answered.
set -u
bin=${1:?usage: command_lines_test.sh BIN_DIRECTORY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export RAIDSUITE_ROOT="$work/root"
# Failures are counted in a file: the checks also run in the subshells of $(...).
fail() { echo "FAIL: $*" >&2; echo x >>"$work/failed"; }

# program | help arguments | exit | stream | wrong arguments | exit | stream
# stream: out (the answer on standard output, nothing on standard error), err (nothing on
# standard output). An empty wrong column: the program is not run with a wrong option (a
# fuzzer would start fuzzing with it; brimlet+ ignores unknown flags and opens its window).
table=$(cat <<'TABLE'
brimlet|-?|0|out|--help|1|err
brimlet+|--help|0|out|||
dolvane|--help|0|out|-x|39|err
mavrel|--help|0|out|--no-such-option|2|err
ctrlsim|--help|0|out|--no-such-option|2|err
regtool|--help|0|out|--no-such-option|2|err
svcctl|--help|0|out|--no-such-option|2|err
evtdump|--help|0|out|--no-such-option|2|err
netmsg|--help|0|out|--no-such-option|2|err
snmphost|--help|0|out|--no-such-option|2|err
pellumcall|--help|0|out|--no-such-option|2|err
regsvr32|--help|0|out|--no-such-option|2|err
ipx_responder|--help|0|out|--no-such-option|2|err
guishot|--help|0|out|--no-such-option|2|err
drop_source|--help|0|out|--no-such-option|2|err
fw_image_writer|--help|0|out|--no-such-option|2|err
remote_fuzz_seeds|--help|0|out|--no-such-option|2|err
bench_config_scan|--help|0|out|--no-such-option|2|err
bench_console_redraw|--help|0|out|--no-such-option|2|err
bench_local_request|--help|0|out|--no-such-option|2|err
bench_login_refusal|--help|0|out|--no-such-option|2|err
bench_remote_request|--help|0|out|--no-such-option|2|err
bench_snmp_walk|--help|0|out|--no-such-option|2|err
netbios_request_fuzzer|-help=1|0|err|||
remote_request_fuzzer|-help=1|0|err|||
snmp_message_fuzzer|-help=1|0|err|||
TABLE
)

# run PROGRAM ARGS EXIT STREAM: one call, checked; prints "first line<TAB>exit" for the table.
run() {
  local prog=$1 args=$2 want=$3 stream=$4 out="$work/out" err="$work/err" code first
  # shellcheck disable=SC2086
  timeout 20 "$bin/$prog" $args >"$out" 2>"$err" </dev/null
  code=$?
  [ "$code" -eq "$want" ] || fail "$prog $args: exit $code, not $want ($(head -c 300 "$err"))"
  if [ "$stream" = out ]; then
    [ -s "$out" ] || fail "$prog $args: nothing on standard output"
    [ -s "$err" ] && fail "$prog $args: standard error holds $(head -c 200 "$err")"
    first=$(grep -m1 . "$out")
  else
    [ -s "$err" ] || fail "$prog $args: nothing on standard error"
    [ -s "$out" ] && fail "$prog $args: standard output holds $(head -c 200 "$out")"
    first=$(grep -m1 . "$err")
  fi
  printf '%s\t%s' "$first" "$code"
}

declare -A named=()
rows=""
while IFS='|' read -r prog help hcode hstream wrong wcode wstream; do
  named[$prog]=1
  [ -x "$bin/$prog" ] || continue  # not built here (no Qt, clang or benchmark library)
  h=$(run "$prog" "$help" "$hcode" "$hstream")
  w=$'(not run)\t-'
  [ -n "$wrong" ] && w=$(run "$prog" "$wrong" "$wcode" "$wstream")
  rows+="$prog"$'\t'"$help"$'\t'"$h"$'\t'"${wrong:--}"$'\t'"$w"$'\n'
done <<<"$table"

for path in "$bin"/*; do
  [ -f "$path" ] && [ -x "$path" ] || continue
  prog=$(basename "$path")
  [ -n "${named[$prog]:-}" ] || fail "$prog is in $bin but not in the table"
done

echo "program | help | first line | exit | wrong | first line | exit"
printf '%s' "$rows" | sed 's/\t/ | /g'
[ -s "$work/failed" ] && exit 1
echo "command lines: all programs answered as expected"
