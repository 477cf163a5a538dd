# Sourced by the end-to-end tests: exit_text STATUS says in words how a program with that
# shell status ended ("exited with N", "killed by signal NAME (N)").
exit_text() {
  if (($1 > 128)); then echo "killed by signal $(kill -l $(($1 - 128)) 2>/dev/null) ($(($1 - 128)))"; else echo "exited with $1"; fi
}
