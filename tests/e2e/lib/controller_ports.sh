# Sourced by the tests that take a controller off its port while a program uses it. ctrlsim
# refuses the removal, with exit status 3, while a request holds the machine (the port is
# busy, as a device in use refuses to leave). The program under test may be mid-request at
# any moment it is not waiting for a key, so a single try fails by chance on a loaded machine.

# remove_controller CTRLSIM PORT [SECONDS]: takes the controller off PORT, asking again while
# ctrlsim says the port is busy; 1, with ctrlsim's last words on stderr, when it refuses for
# another reason or the port is still busy after SECONDS (20).
remove_controller() {
  local deadline=$((SECONDS + ${3:-20})) said status
  while :; do
    said=$("$1" controller remove "$2" 2>&1 >/dev/null) && return 0
    status=$?
    if ((status != 3 || SECONDS >= deadline)); then
      printf '%s\n' "$said" >&2
      return 1
    fi
    sleep 0.05
  done
}
