#!/usr/bin/env bash
# remove_controller of controller_ports.sh against the real ctrlsim, with the machine held by
# another process as a request in flight holds it: a single removal is refused as busy; the
# helper asks again until the machine is free and the controller is off its port. A refusal
# for another reason, or a port still busy at the deadline, fails with ctrlsim's words.
set -u
ctrlsim=${1:?usage: controller_ports_test.sh CTRLSIM}
work=$(mktemp -d)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/controller_ports.sh"
export RAIDSUITE_ROOT="$work/machine"
mkdir -p "$RAIDSUITE_ROOT"
lock="$RAIDSUITE_ROOT/controllers.txt.lock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A ctrlsim that notes each exit status, so that the test sees the helper ask while busy.
cat > "$work/ctrlsim" <<WRAP
#!/usr/bin/env bash
"$ctrlsim" "\$@"; status=\$?; echo \$status >> "$work/tries"; exit \$status
WRAP
chmod +x "$work/ctrlsim"
# within SECONDS COMMAND...: COMMAND succeeds within SECONDS.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.05; done
}
lock_held() { ! flock -n -x "$lock" true; }
# hold: another process holds the machine until `release`.
hold() {
  mkfifo "$work/release.fifo"
  flock -x "$lock" -c "read -r _ < '$work/release.fifo'" &
  holder=$!
  within 10 lock_held || fail "the machine's lock was not taken"
}
release() {
  timeout 10 sh -c "echo > '$work/release.fifo'" || fail "the holder was gone before its release"
  wait "$holder"
  holder=
  rm -f "$work/release.fifo"
}
tried_busy() { grep -qx 3 "$work/tries" 2>/dev/null; }

"$ctrlsim" init --sample default >/dev/null || { echo "FAIL: ctrlsim init"; exit 1; }

# Busy: one try is refused with status 3; the helper waits the request out.
hold
"$ctrlsim" controller remove 0 >/dev/null 2>&1
status=$?
((status == 3)) || fail "a removal while the machine is held ended with $status, not 3 (busy)"
remove_controller "$work/ctrlsim" 0 2>"$work/said" &
helper=$!
within 10 tried_busy || fail "the helper did not ask while the machine was held"
release
wait "$helper" || fail "the helper failed once the machine was free: $(cat "$work/said")"
[ "$(tail -1 "$work/tries")" = 0 ] || fail "the last try did not succeed: $(tr '\n' ' ' < "$work/tries")"
"$ctrlsim" controller remove 0 2>&1 | grep -q "port 0 hosts no controller" || fail "the controller is still on port 0"

# Another refusal: said at once, with ctrlsim's words.
: > "$work/tries"
remove_controller "$work/ctrlsim" 0 2>"$work/said" && fail "a removal from an empty port succeeded"
[ "$(wc -l < "$work/tries")" = 1 ] || fail "an empty port was asked again: $(wc -l < "$work/tries") tries"
grep -q "port 0 hosts no controller" "$work/said" || fail "the refusal is not passed on: $(cat "$work/said")"

# Busy past the deadline: a failure that says the port is busy.
"$ctrlsim" controller put 0 0 >/dev/null || fail "ctrlsim controller put"
hold
remove_controller "$work/ctrlsim" 0 1 2>"$work/said" && fail "a removal succeeded while the machine was held"
grep -q "port 0 is busy" "$work/said" || fail "the deadline's failure does not say busy: $(cat "$work/said")"
release

((failures == 0)) && echo "all checks passed"
((failures == 0))
