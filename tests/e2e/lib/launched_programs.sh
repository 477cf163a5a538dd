# Sourced by the window tests: programs started in the background under a name, with their
# output in the test's folder, and, when the test fails, what each printed and how it ended,
# shown before the folder is removed. The caller sets `work` before sourcing.

launched_pids=()
launched_names=()
declare -A launched_status=()
. "$(dirname "${BASH_SOURCE[0]}")/exit_text.sh"

# launch NAME COMMAND...: COMMAND in the background, its standard output and error into
# $work/NAME.log; its pid in `pid`.
launch() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 &
  pid=$!
  launched_pids+=("$pid")
  launched_names+=("$name")
}

# launched_log PID: the output file of the program launch started as PID.
launched_log() {
  local i
  for i in "${!launched_pids[@]}"; do
    [ "${launched_pids[i]}" = "$1" ] && { echo "$work/${launched_names[i]}.log"; return 0; }
  done
  return 1
}

# reap PID: waits for the program and keeps how it ended; returns its exit status. The shell
# hands a child's status out once, so every wait of a launched program goes through here.
reap() {
  if [ -z "${launched_status[$1]+set}" ]; then
    wait "$1" 2>/dev/null
    launched_status[$1]=$?
  fi
  return "${launched_status[$1]}"
}

# how_ended PID: "exited with N", "killed by signal NAME (N)" or "still running".
how_ended() {
  if [ -z "${launched_status[$1]+set}" ] && kill -0 "$1" 2>/dev/null; then
    echo "still running"
    return
  fi
  reap "$1"
  exit_text "${launched_status[$1]}"
}

# ended_note: when the program `pid` has ended, a line that says how; nothing while it runs.
# The failures of the window tests add it, so that a program that died is named as such.
ended_note() {
  [ -n "${pid:-}" ] || return 0
  kill -0 "$pid" 2>/dev/null && return 0
  local name
  name=$(launched_log "$pid") || return 0
  name=${name##*/}
  echo "  (${name%.log}, pid $pid, has ended: $(how_ended "$pid"))"
}

# exit_if_lost_display: when the program `pid` has ended because it could not reach the X
# server, the run is made again on another display (exit_if_display_lost); else returns.
exit_if_lost_display() {
  local log
  [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null && log=$(launched_log "$pid") || return 0
  exit_if_display_lost "$log"
}

# report_launched: for every launched program, how it ended and the last lines it printed.
report_launched() {
  local i
  for i in "${!launched_pids[@]}"; do
    echo "--- ${launched_names[i]} (pid ${launched_pids[i]}): $(how_ended "${launched_pids[i]}")"
    if [ -s "$work/${launched_names[i]}.log" ]; then
      tail -n 60 "$work/${launched_names[i]}.log" | sed 's/^/  | /'
    else
      echo "  (printed nothing)"
    fi
  done
}
