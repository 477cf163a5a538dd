#!/usr/bin/env bash
# The window tests' record of the programs they start: how each ended (an exit code, a signal,
# still running), told once whatever waited for it first, and, on a failure, the last lines
# each printed.
set -u
work=$(mktemp -d)
trap 'kill "${sleeper:-}" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/launched_programs.sh"
. "$(dirname "$0")/xvfb_run.sh"
failures=0
passes=0
check() {  # check NAME EXPECTED ACTUAL: the actual text holds the expected one
  if [[ $3 == *"$2"* ]]; then passes=$((passes + 1)); else echo "FAIL: $1: '$2' not in '$3'"; failures=$((failures + 1)); fi
}

launch aborts sh -c 'echo "cannot reach the display" >&2; kill -ABRT $$'
aborts=$pid
launch exits sh -c 'echo done; exit 3'
exits=$pid
launch sleeps sleep 30
sleeper=$pid
for p in "$aborts" "$exits"; do
  for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
done

reap "$exits"
check "reap's status" 3 "$?"
# A second look after the wait still tells how it ended.
check "exit code" "exited with 3" "$(how_ended "$exits")"
check "signal" "killed by signal ABRT (6)" "$(how_ended "$aborts")"
check "running" "still running" "$(how_ended "$sleeper")"
check "ended note" "(aborts, pid $aborts, has ended: killed by signal ABRT" "$(pid=$aborts ended_note)"
[ -z "$(pid=$sleeper ended_note)" ] && passes=$((passes + 1)) || { echo "FAIL: a note for a running program"; failures=$((failures + 1)); }

# A program that could not reach its display: the run is to be made again (exit 75); one
# that ended for another reason, or still runs, leaves the decision to the test.
launch lost sh -c 'echo "brimlet+: could not connect to display :9 (no X server answers there)" >&2; exit 1'
lost=$pid
for _ in $(seq 1 100); do kill -0 "$lost" 2>/dev/null || break; sleep 0.05; done
(exit_if_lost_display >/dev/null; exit 0)
check "a lost display" 75 "$?"
(pid=$exits; exit_if_lost_display; exit 0)
check "another end" 0 "$?"
(pid=$sleeper; exit_if_lost_display; exit 0)
check "still running" 0 "$?"

report=$(report_launched)
check "report: the signal" "--- aborts (pid $aborts): killed by signal ABRT (6)" "$report"
check "report: its standard error" "  | cannot reach the display" "$report"
check "report: the output" "  | done" "$report"
check "report: the running one" "--- sleeps (pid $sleeper): still running" "$report"
check "report: silence" "(printed nothing)" "$report"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
