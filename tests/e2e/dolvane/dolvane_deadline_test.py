#!/usr/bin/env python3
"""dolvane's two deadlines against connections that hold a place and say nothing: one that
stops half-way through a packet after its login, one logged in and idle, and silent ones
from one address, which hold the three places of connections not yet logged in that an
address has (the rest closed at once). A login from another address gets in at once; one
from the silent address once the deadlines (20 s) have freed its places. The logged-in
idle one stays."""

import sys
import time

from dolvane_client import (RF_NODECNT, Client, check, prepare_machine, run, run_scenario, session_packet, status,
                            wait_for)

DEADLINE = 20
PER_ADDRESS = 3
SILENT, OTHER = "127.0.2.1", "127.0.2.2"


def main():
    return run_scenario("dolvane-deadline-", scenario)


def scenario(root, address, port):
    prepare_machine(root, address, port, workstations=())
    run("dolvane", "-i")
    if check(run("svcctl", "start", "Ombrix").stdout.startswith("Ombrix: RUNNING"), "svcctl start"):
        deadlines(address, port)


def deadlines(address, port):
    idle = Client(address, port, timeout=DEADLINE + 10)
    check(idle.login(b"viewer", b"Look") == 1, "the idle session logs in")
    half = Client(address, port, timeout=DEADLINE + 10)
    check(half.login(b"admin", b"Secret Word") == 0, "the stalled session logs in")
    half.send(session_packet(RF_NODECNT, half.session)[:30])
    began = time.time()
    silent = [Client(address, port, timeout=DEADLINE + 10, source=SILENT) for _ in range(PER_ADDRESS)]
    extra = Client(address, port, timeout=10, source=SILENT)
    check(extra.closed_by_server(), "a fourth silent connection of one address is closed at once")
    extra.close()

    def login(source):
        c = Client(address, port, timeout=10, source=source)
        try:
            return c.login(b"viewer", b"Look") == 1
        except OSError:  # closed at once: the address's places are still taken
            return False
        finally:
            c.close()

    check(login(OTHER), "a login from another address gets in at once")
    got_in = wait_for(lambda: login(SILENT), DEADLINE + 5 - (time.time() - began))
    took = time.time() - began
    check(got_in, "a login gets in within 25 s of the silent connections (%.1f s)" % took)
    # Not before their time either: the first deadline ends 20 s after the last byte or the
    # accept (the stalled packet's last byte came just before `began`).
    check(took >= DEADLINE - 2, "the silent connections were held until their deadline (%.1f s)" % took)
    print("a login got in %.1f s after the silent connections took their address's places" % took)
    check(all(c.closed_by_server() for c in silent), "the silent connections were closed")
    check(half.closed_by_server(), "the connection stalled in its packet was closed")
    reply = idle.exchange(session_packet(RF_NODECNT, idle.session))
    check(reply is not None and status(reply) == 0, "the logged-in idle session is still served")
    for c in silent + [half, idle]:
        c.close()


if __name__ == "__main__":
    sys.exit(main())
