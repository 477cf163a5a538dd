# Shared by the terminal tests that compare a simulated machine before and after a change that
# was refused: `ctrlsim dump | without_counters` is the machine file apart from what moves with
# every read (the I/O counts, the event and message lists, the clock).
without_counters() {
  awk '/^\[/ { skip = ($0 ~ /^\[(io|event|message) /) || $0 == "[events]" } !skip && !/^time = /'
}
