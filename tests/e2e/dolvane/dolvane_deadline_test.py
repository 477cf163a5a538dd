#!/usr/bin/env python3
"""dolvane's two deadlines against connections that hold a session and say nothing: all 20
sessions taken by connections that fall silent (18 that never send, one that stops half-way
through a packet after its login, one logged in and idle), then a login that gets in once
the deadlines (20 s) have freed their sessions. The logged-in idle one stays."""

import os
import shutil
import sys
import tempfile
import time

from dolvane_client import (RF_NODECNT, Client, check, failures, machine_address, prepare_machine, run,
                            session_packet, status, wait_for)

DEADLINE = 20
SESSIONS = 20


def main():
    root = tempfile.mkdtemp(prefix="dolvane-deadline-")
    os.environ["RAIDSUITE_ROOT"] = root
    address, port = machine_address()
    try:
        prepare_machine(root, address, port, workstations=())
        run("dolvane", "-i")
        if check(run("svcctl", "start", "Ombrix").stdout.startswith("Ombrix: RUNNING"), "svcctl start"):
            scenario(address, port)
    finally:
        run("svcctl", "--timeout", "10", "kill", "Ombrix", check_rc=False)
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def scenario(address, port):
    idle = Client(address, port, timeout=DEADLINE + 10)
    check(idle.login(b"viewer", b"Look") == 1, "the idle session logs in")
    half = Client(address, port, timeout=DEADLINE + 10)
    check(half.login(b"admin", b"Secret Word") == 0, "the stalled session logs in")
    half.send(session_packet(RF_NODECNT, half.session)[:30])
    began = time.time()
    silent = [Client(address, port, timeout=DEADLINE + 10) for _ in range(SESSIONS - 2)]
    extra = Client(address, port, timeout=10)
    check(extra.closed_by_server(), "with 20 sessions taken a 21st connection is closed at once")
    extra.close()

    def login():
        c = Client(address, port, timeout=10)
        try:
            return c.login(b"viewer", b"Look") == 1
        except OSError:  # closed at once: the sessions are still taken
            return False
        finally:
            c.close()

    got_in = wait_for(login, DEADLINE + 5 - (time.time() - began))
    took = time.time() - began
    check(got_in, "a login gets in within 25 s of the silent connections (%.1f s)" % took)
    # Not before their time either: the first deadline ends 20 s after the last byte or the
    # accept (the stalled packet's last byte came just before `began`).
    check(took >= DEADLINE - 2, "the sessions were held until their deadlines (%.1f s)" % took)
    print("a login got in %.1f s after the silent connections took the sessions" % took)
    check(all(c.closed_by_server() for c in silent), "the silent connections were closed")
    check(half.closed_by_server(), "the connection stalled in its packet was closed")
    reply = idle.exchange(session_packet(RF_NODECNT, idle.session))
    check(reply is not None and status(reply) == 0, "the logged-in idle session is still served")
    for c in silent + [half, idle]:
        c.close()


if __name__ == "__main__":
    sys.exit(main())
