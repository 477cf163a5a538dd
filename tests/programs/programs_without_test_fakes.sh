#!/bin/sh
# The programs and shared libraries a user runs carry none of the tests' stand-ins (the
# scripted transport and controller, the in-memory consoles and their scripted keys): those
# live in libraries of their own that only test programs link. Benchmarks and fuzzers are
# test programs and may. Usage: programs_without_test_fakes.sh BUILD_DIR
build=${1:?usage: programs_without_test_fakes.sh BUILD_DIR}
fakes='ScriptedTransport|ScriptedController|ScriptedFixture|FakeConsole|CapturingConsole|KeyScript|FakeRemoteServer|RecordingTransport'
checked=0
status=0
for file in "$build"/bin/* "$build"/lib/*.so; do
    [ -f "$file" ] || continue
    case $(basename "$file") in
    bench_* | *_fuzzer | *test*) continue ;;
    esac
    symbols=$(nm -C "$file" 2>&1) || { echo "nm cannot read $file: $symbols" >&2; status=1; continue; }
    found=$(printf '%s\n' "$symbols" | grep -E "$fakes" | sed -E 's/^[0-9a-f ]* [A-Za-z] //' | head -5)
    if [ -n "$found" ]; then
        echo "$file contains test stand-ins, e.g.:" >&2
        printf '%s\n' "$found" | sed 's/^/  /' >&2
        status=1
    fi
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "no programs found under $build/bin" >&2; exit 1; }
echo "$checked programs and libraries checked"
exit $status
