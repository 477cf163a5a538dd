#!/usr/bin/env python3
"""dolvane under svcctl with consoles from many loopback addresses at once: 19 that connect and
log in together all get in, round after round, and with 20 logged in a 21st connection is
closed at once; silent connections kept open from 16 addresses keep no login out."""

import socket
import threading
import time

from dolvane_client import (PARAMETERS, Client, check, failures, open_packet, prepare_machine, refused_logins, run,
                            run_scenario, status, wait_for)


def main():
    return run_scenario("dolvane-many-", scenario)


def together(address, port, sources):
    """Consoles from `sources` connecting and logging in at the same moment: the clients that
    got in (still connected) and, for each that did not, its address and what it met."""
    barrier = threading.Barrier(len(sources))
    clients, missed, lock = [], [], threading.Lock()

    def console(source):
        barrier.wait(timeout=30)
        c, why = None, None
        try:
            c = Client(address, port, source=source)
            reply = c.exchange(open_packet(b"admin", b"Secret Word", 2, int(time.time()) % 30082))
            if reply is None:
                why = "the connection closed before the answer"
            elif status(reply) != 0:
                why = "status %d" % status(reply)
        except OSError as e:
            why = "%s: %s" % (type(e).__name__, e)
        with lock:
            if why is None:
                clients.append(c)
            else:
                missed.append("%s (%s)" % (source, why))

    threads = [threading.Thread(target=console, args=(s,)) for s in sources]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    return clients, missed


def silent_flood(address, port, sources, stop, opened):
    """Keeps three connections from each source open, each reopened once closed, until `stop`;
    counts the connections it opened in `opened[0]`."""
    held = []
    while not stop.is_set():
        for source in sources:
            for _ in range(3 - sum(1 for s, _ in held if s == source)):
                try:
                    held.append((source, socket.create_connection((address, port), timeout=0.5,
                                                                  source_address=(source, 0))))
                    opened[0] += 1
                except OSError:
                    pass
        kept = []
        for source, sock in held:
            sock.settimeout(0.01)
            try:
                closed = sock.recv(1) == b""
            except socket.timeout:
                closed = False
            except OSError:
                closed = True
            if closed:
                sock.close()
            else:
                kept.append((source, sock))
        held = kept
    for _, sock in held:
        sock.close()


def scenario(root, address, port):
    prepare_machine(root, address, port, workstations=())
    # Checks at hand for every round, however quick the rounds follow each other.
    run("regtool", "set", PARAMETERS, "LoginChecksPerSecond", "dword", "1000")
    run("dolvane", "-i")
    start = run("svcctl", "start", "Ombrix", check_rc=False)
    if not check(start.returncode == 0, "svcctl start: " + start.stdout + start.stderr):
        return
    for round_ in range(5):
        clients, missed = together(address, port, ["127.0.%d.%d" % (40 + round_, n) for n in range(1, 20)])
        check(not missed and len(clients) == 19,
              "round %d: %d of 19 got in; %s" % (round_ + 1, len(clients), ", ".join(missed)))
        for m in missed:
            print("refusals logged for %s: %s" % (m.split()[0], refused_logins(m.split()[0])))
        if round_ == 4:
            twentieth = Client(address, port, source="127.0.50.20")
            check(twentieth.login(b"viewer", b"Look") == 1, "a 20th logs in")
            extra = Client(address, port, timeout=10, source="127.0.50.21")
            check(extra.closed_by_server(), "the 21st connection is closed at once")
            clients += [twentieth, extra]
        # Each console quits and the next round waits until the server has seen it go: until
        # then its session still counts against the 20.
        left = sum(1 for c in clients if c.leave())
        check(left == len(clients), "round %d: the server closed %d of %d sessions that left" %
              (round_ + 1, left, len(clients)))

    stop, opened = threading.Event(), [0]
    flood = threading.Thread(target=silent_flood,
                             args=(address, port, ["127.0.60.%d" % n for n in range(1, 17)], stop, opened))
    flood.start()
    try:
        check(wait_for(lambda: opened[0] >= 48, 60), "the flood opened its connections: %d" % opened[0])
        in_ = 0
        for n in range(30):
            try:
                c = Client(address, port, timeout=10, source="127.0.61.1")
                in_ += 1 if c.login(b"viewer", b"Look") == 1 else 0
                c.close()
            except OSError:
                pass
        check(in_ >= 29, "with 16 addresses keeping silent connections, %d of 30 logins got in" % in_)
    finally:
        stop.set()
        flood.join(timeout=60)
    run("svcctl", "stop", "Ombrix")


if __name__ == "__main__":
    raise SystemExit(main())
