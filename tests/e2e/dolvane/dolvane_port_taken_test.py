#!/usr/bin/env python3
"""Two machine directories whose network files name one address and port: the second
dolvane cannot listen there, and its start says so (a non-zero exit, the address, the port
and the reason) instead of reporting a service that runs and serves nobody. Once the first
one is gone, the second starts and serves."""

import os
import shutil
import tempfile

from dolvane_client import Client, check, machine_address, outcome, prepare_machine, run


def start_in(root):
    os.environ["RAIDSUITE_ROOT"] = root
    return run("svcctl", "start", "Ombrix", check_rc=False)


def main():
    first, second = tempfile.mkdtemp(prefix="dolvane-a-"), tempfile.mkdtemp(prefix="dolvane-b-")
    address, port = machine_address()
    try:
        scenario(first, second, address, port)
    finally:
        for root in (first, second):
            os.environ["RAIDSUITE_ROOT"] = root
            run("svcctl", "--timeout", "10", "kill", "Ombrix", check_rc=False)
            shutil.rmtree(root, ignore_errors=True)
    return outcome()


def scenario(first, second, address, port):
    for root in (first, second):
        os.environ["RAIDSUITE_ROOT"] = root
        prepare_machine(root, address, port, workstations=())
        run("dolvane", "-i")
    started = start_in(first)
    if not check(started.returncode == 0, "the first dolvane starts: " + started.stdout + started.stderr):
        return

    taken = start_in(second)
    where = "%s, TCP port %d" % (address, port)
    check(taken.returncode != 0, "the second start fails: rc %d, %s" % (taken.returncode, taken.stdout))
    check("RUNNING" not in taken.stdout, "the second start does not report RUNNING: " + taken.stdout)
    check("stopped while starting" in taken.stderr, "svcctl says the service stopped: " + taken.stderr)
    check(("cannot listen on %s: address already in use" % where) in taken.stderr,
          "svcctl gives the address and the reason: " + taken.stderr)
    query = run("svcctl", "query", "Ombrix").stdout
    check(query.startswith("Ombrix: STOPPED"), "the second service is stopped: " + query)
    log = run("evtdump", "--source", "Ombrix").stdout
    check(("cannot listen on %s: address already in use" % where) in log, "the event log says why: " + log)
    check("The service was started." not in log, "no start is logged: " + log)

    # The first one still serves, undisturbed.
    c = Client(address, port)
    check(c.login(b"admin", b"Secret Word") == 0, "the first dolvane still serves")
    c.close()
    os.environ["RAIDSUITE_ROOT"] = first
    run("svcctl", "stop", "Ombrix")

    again = start_in(second)
    check(again.returncode == 0 and again.stdout.startswith("Ombrix: RUNNING"),
          "with the port free the second starts: " + again.stdout + again.stderr)
    c = Client(address, port)
    check(c.login(b"admin", b"Secret Word") == 0, "and serves")
    c.close()
    run("svcctl", "stop", "Ombrix")


if __name__ == "__main__":
    raise SystemExit(main())
