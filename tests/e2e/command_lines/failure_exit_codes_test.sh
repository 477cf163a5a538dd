#!/usr/bin/env bash
# What a tool could not do is never reported as success: on a machine directory that cannot
# be used, dolvane -i and -u, regtool, evtdump, netmsg, svcctl, mavrel and brimlet+ exit non-zero with the reason on
# standard error and nothing on standard output; snmphost on a machine file cut short says
# the agent's reason; ctrlsim fault disk says what each event it raised means; ctrlsim's wrong
# command lines exit 2; evtdump on a dangling log and snmphost on a damaged settings line say why.
set -u
bin=${1:?usage: failure_exit_codes_test.sh BIN_DIRECTORY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect ROOT EXIT TEXT COMMAND...: the command on machine directory ROOT exits EXIT, writes
# nothing to standard output and TEXT on standard error.
expect() {
  local root=$1 want=$2 text=$3 code
  shift 3
  RAIDSUITE_ROOT=$root timeout 30 "$bin/$1" "${@:2}" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ "$code" -eq "$want" ] || fail "$*: exit $code, not $want ($(cat "$work/err"))"
  [ -s "$work/out" ] && fail "$*: standard output holds $(cat "$work/out")"
  grep -qF -- "$text" "$work/err" || fail "$*: standard error says '$(cat "$work/err")', not '$text'"
}

# A file where the machine directory should be.
echo data >"$work/plain"
unusable="machine directory $work/plain: is not a directory"
expect "$work/plain" 1 "$unusable" regtool list HKLM
expect "$work/plain" 1 "$unusable" regtool get 'HKLM\SYSTEM' x
expect "$work/plain" 1 "$unusable" evtdump
expect "$work/plain" 1 "$unusable" evtdump --source Ombrix
expect "$work/plain" 1 "$unusable" netmsg list SERVER1
expect "$work/plain" 1 "$unusable" netmsg clear SERVER1
expect "$work/plain" 1 "$unusable" svcctl query Ombrix
expect "$work/plain" 1 "Ombrix failed to install. Error" dolvane -i
expect "$work/plain" 1 "Ombrix is not installed" dolvane -u
expect "$work/plain" 1 "$unusable" mavrel
expect "$work/plain" 1 "$unusable" brimlet+
[ "$(cat "$work/plain")" = data ] || fail "the file in the way was changed"

# A usable machine: -u of a service that is not installed, -i twice.
root="$work/machine"
mkdir -p "$root"
expect "$root" 1 "Ombrix is not installed" dolvane -u
RAIDSUITE_ROOT=$root "$bin/dolvane" -i >"$work/out" 2>&1 || fail "dolvane -i: $(cat "$work/out")"
expect "$root" 1 "Ombrix is already installed" dolvane -i
RAIDSUITE_ROOT=$root "$bin/dolvane" -u >/dev/null 2>&1 || fail "dolvane -u after -i"
# A status history that cannot be started anew: the start is refused with the file, rather than
# the last run's statuses read as this one's.
RAIDSUITE_ROOT=$root "$bin/dolvane" -i >/dev/null 2>&1 || fail "dolvane -i again"
mkdir -p "$root/services/Ombrix.history/in-the-way"
expect "$root" 1 "$root/services/Ombrix.history" svcctl start Ombrix
rm -r "$root/services/Ombrix.history"
RAIDSUITE_ROOT=$root "$bin/dolvane" -u >/dev/null 2>&1 || fail "dolvane -u after the refused start"

# A registry the file system refuses (a file where its folder should be): the install names the
# reason beside the number, and leaves nothing installed.
root="$work/noregistry"
mkdir -p "$root"
echo data >"$root/registry"
expect "$root" 1 "Ombrix failed to install. Error 1013: " dolvane -i
grep -qF "$root/registry" "$work/err" || fail "dolvane -i does not name the registry: $(cat "$work/err")"
expect "$root" 1 "Ombrix is not installed" dolvane -u

# ctrlsim's wrong command lines are usage errors (2), not refusals (1).
root="$work/lines"
RAIDSUITE_ROOT=$root "$bin/ctrlsim" init --sample empty >/dev/null || fail "ctrlsim init"
expect "$root" 2 "clock: expects real or virtual [TIME]" ctrlsim clock bogus
expect "$root" 2 "advance: expects a number of seconds" ctrlsim advance x
expect "$root" 2 "fault: unknown kind 'bogus'" ctrlsim fault bogus
expect "$root" 2 "show: takes no arguments, not 'extra'" ctrlsim show extra
expect "$root" 2 "fault disk: expects CONTROLLER CHANNEL POSITION" ctrlsim fault disk 0
for command in clock advance show dump journal init load samples; do
  RAIDSUITE_ROOT=$root timeout 30 "$bin/ctrlsim" "$command" --help >"$work/out" 2>"$work/err" </dev/null ||
    fail "ctrlsim $command --help: exit $? ($(cat "$work/err"))"
  grep -q '^usage: ctrlsim' "$work/out" || fail "ctrlsim $command --help printed $(head -c 200 "$work/out")"
done

# evtdump on a link to an event log that is gone: the reason, not an empty log.
root="$work/dangling"
mkdir -p "$root/eventlog"
ln -s "$work/gone.evt" "$root/eventlog/Application.evt"
expect "$root" 1 "cannot open $root/eventlog/Application.evt: No such file or directory" evtdump

# snmphost on a settings line with control bytes: the line named, the bytes escaped.
if [ -x "$bin/snmphost" ]; then
  root="$work/conf"
  mkdir -p "$root"
  printf 'tr\001p-sink\000x 127.0.0.1:162 v1 public\n' >"$root/snmphost.conf"
  expect "$root" 2 'line 1: unknown setting "tr\x01p-sink\x00x"' snmphost --port 0
  LC_ALL=C grep -q "$(printf '\001')" "$work/err" && fail "snmphost echoed a raw control byte: $(cat -v "$work/err")"
fi

# snmphost on a machine file cut at a section boundary: the agent's reason on its refusal line.
if [ -x "$bin/snmphost" ]; then
  root="$work/cut"
  RAIDSUITE_ROOT=$root "$bin/ctrlsim" init --sample default >/dev/null || fail "ctrlsim init"
  file="$root/controllers.txt"
  head -n "$(grep -n '^\[host 0 1\]' "$file" | cut -d: -f1)" "$file" | head -n -1 >"$work/cut.txt"
  cp "$work/cut.txt" "$file"
  lines=$(($(wc -l <"$file") + 1))
  expect "$root" 1 "libkestrin.so: the agent refused to start: $file: line $lines: the file ends without its [end] line" \
    snmphost --port 0
fi

# ctrlsim fault disk: each event raised, by its handle and what it says.
root="$work/fault"
RAIDSUITE_ROOT=$root "$bin/ctrlsim" init --sample default >/dev/null || fail "ctrlsim init"
RAIDSUITE_ROOT=$root "$bin/ctrlsim" fault disk 0 0 0 >"$work/out" 2>"$work/err" || fail "fault disk: $(cat "$work/err")"
grep -qE '^handle [0-9]+  array drive [0-9]+: component logical drive [0-9]+ failed$' "$work/out" ||
  fail "fault disk printed: $(cat "$work/out")"
grep -qvE '^handle [0-9]+  [a-zA-Z]' "$work/out" && fail "fault disk printed a bare line: $(cat "$work/out")"

[ "$failures" -eq 0 ] && echo "failure exit codes: all cases passed"
exit $((failures > 0))
