#!/usr/bin/env python3
"""dolvane as a service under svcctl, on the default simulated machine, against the client of
dolvane_client.py."""

import os
import socket
import struct
import subprocess
import sys
import threading
import time

from dolvane_client import (EVENTS, MAGIC, PARAMETERS, RF_CLOSE, RF_LOCK, RF_NODECNT, RF_REQUEST, RF_SERVER, SERVICES, USERS,
                            Client, check, failures, files_containing, firmware_packet, header, lock_packet,
                            prepare_machine, record, refusals_summed_up, refused_logins, run_scenario,
                            request_packet, result, run,
                            session_packet, status, wait_for)


def main():
    return run_scenario("dolvane-e2e-", scenario)


def scenario(root, address, port):
    prepare_machine(root, address, port)
    # Longer than the 2 s pace of a refused peer: a peer quiet for an interval is forgotten, and
    # a slow machine must not let the guesser's sixth refusal find it forgotten.
    run("regtool", "set", PARAMETERS, "RefusalSummaryInterval", "dword", "8")
    with open(os.path.join(root, "os"), "w") as f:
        f.write("# the name this machine's messages come from\ncomputer_name = E2ESERVER\n")

    check(run("dolvane", "-V").stdout == "Ombrix v2.03\nThe service is not installed\n", "dolvane -V")
    check(run("dolvane", "-h").stdout.startswith("Ombrix v2.03\nUsage:\ndolvane -h,-?:\tThis help screen\n"), "dolvane -h")
    check(run("dolvane", "-i").stdout == "Ombrix installed\n", "dolvane -i installs Ombrix")
    check(run("dolvane", "-v").stdout.endswith("The service is currently installed\n"), "dolvane -v after -i")
    start_after_failed_start()
    start = run("svcctl", "start", "Ombrix")
    if not check(start.stdout.startswith("Ombrix: RUNNING"), "svcctl start: " + start.stdout + start.stderr):
        return

    # The hive keeps no password in the clear.
    stored = run("regtool", "get", USERS, "passwd_0").stdout
    check(stored.startswith("pbkdf2-sha256$"), "passwd_0 is a hash: " + stored)
    for dirpath, _, files in os.walk(os.path.join(root, "registry")):
        for name in files:
            with open(os.path.join(dirpath, name), "rb") as f:
                data = f.read()
            check(b"Secret Word" not in data and b"Look" not in data, "no plain password in " + name)

    # Logins of each scramble kind, letter case aside; the user without access_N is refused.
    for kind in (0, 1, 2):
        c = Client(address, port)
        check(c.login(b"ADMIN", b"secret word", kind) == 0, "login kind %d gives full access" % kind)
        c.close()
    c = Client(address, port)
    check(c.login(b"nolevel", b"pw") is None and c.closed_by_server(), "a user without access_N cannot log in")
    c = Client(address, port)
    check(c.login(b"admin", b"Secret Wort") is None and c.closed_by_server(), "a wrong password closes the connection")

    admin = Client(address, port)
    check(admin.login(b"admin", b"Secret Word") == 0, "admin logs in")
    s = admin.session
    count = admin.exchange(session_packet(RF_NODECNT, s))
    check(status(count) == 0 and count[14] == 1, "one controller")
    server = admin.exchange(session_packet(RF_SERVER, s))
    check(server[14:16] == b"\x02\x03" and server[16:24] == b"dolvane\0", "server name")
    version = admin.exchange(request_packet(s, 1, 1))
    check(status(version) == 0 and result(version) == 0, "driver version")
    info = admin.exchange(firmware_packet(s, 0x28, bytes(84)))
    check(status(info) == 0 and result(info) == 0, "controller information read")
    check(struct.unpack_from("<I", info, 76)[0] == 120, "the reply keeps the client's block pointer")
    hosts = admin.exchange(firmware_packet(s, 0x10010002, struct.pack("<II", 8, 16) + bytes(8 + 20 * 8)))
    check(status(hosts) == 0 and result(hosts) == 0 and hosts[120 + 16:120 + 19] == b"HD0", "host drive list read")

    # A configuration change, read back.
    rename = admin.exchange(firmware_packet(s, 0x8, b"REMOTE01", access=0, parameter=1, address=0xFFFF))
    check(status(rename) == 0 and result(rename) == 0, "logical drive 1 renamed: %x" % result(rename))
    drive = admin.exchange(firmware_packet(s, 0x7, bytes(57), address=1))
    check(status(drive) == 0 and drive[120 + 48:120 + 56] == b"REMOTE01", "the new name reads back")
    check("REMOTE01" in run("ctrlsim", "show").stdout + run("ctrlsim", "dump").stdout, "the machine holds the new name")

    # Statuses of malformed packets.
    bad_magic = bytearray(session_packet(RF_NODECNT, s))
    bad_magic[2] = 0
    check(status(admin.exchange(bytes(bad_magic))) == 3, "wrong magic: status 3")
    check(status(admin.exchange(session_packet(RF_NODECNT, s))) == 0, "the connection stays after a wrong magic")
    type4 = bytearray(session_packet(RF_NODECNT, s))
    type4[4] = 4
    check(status(admin.exchange(bytes(type4))) == 1, "type 4: status 1")
    outside = bytearray(request_packet(s, 0x15, 1, 1, 0, bytes(294)))
    struct.pack_into("<H", outside, 44, 400)
    check(status(admin.exchange(bytes(outside))) == 3, "data outside the packet: status 3")
    check(status(admin.exchange(session_packet(RF_NODECNT, s ^ 0x100))) == 6, "wrong session word: status 6")
    check(status(admin.exchange(lock_packet(s, 8, 1, 0))) == 6, "RF_LOCK for controller 8: status 6")
    # The header's block words: a pointer word must name a whole field of the body (56 to
    # 120 here), and block 2 lies where word 26 puts it. Nothing runs otherwise.
    raw = raw_command_packet(s)
    check(status(admin.exchange(raw)) == 0, "a raw command as packed runs")
    for word, value, what in ((28, 118, "block-1 field across the body's end"), (28, 40, "block-1 field in the header"),
                              (28, 200, "block-1 field past the body"), (26, 30, "word 26 moving block 2 out")):
        packet = bytearray(raw if word == 26 else firmware_packet(s, 0x28, bytes(84)))
        struct.pack_into("<H", packet, word, value)
        check(status(admin.exchange(bytes(packet))) == 3, "%s (%d at %d): status 3" % (what, value, word))
    pieces = session_packet(RF_NODECNT, s)
    admin.send(pieces[:7])
    time.sleep(0.05)
    admin.send(pieces[7:30])
    time.sleep(0.05)
    admin.send(pieces[30:])
    reply = admin.receive(len(pieces))
    check(reply is not None and status(reply) == 0, "a header in three pieces")
    big = request_packet(s, 1, 1, 0, 0, bytes(0x4001 - 57))
    reply = admin.exchange(big)
    check(reply is not None and len(reply) == 0x4001 and status(reply) == 0, "0x4001 bytes are served")
    # Before a login: the right session word (unknown to the client) gets 5, all others 6.
    before = Client(address, port)
    answers = [status(before.exchange(request_packet(w, 1, 1))) for w in range(256)]
    check(answers.count(5) == 1 and answers.count(6) == 255, "before login: 5 for the session word, else 6")
    before.close()
    for length, what in ((0xFC01, "0xFC01 bytes"), (10, "length 10"), (0, "length 0")):
        c = Client(address, port)  # the login's hash can take seconds under the sanitizers
        c.login(b"admin", b"Secret Word")
        c.send(struct.pack("<HH", length, MAGIC) + bytes(53))
        check(c.closed_by_server(), what + " ends the connection without a reply")
        c.close()
    c = Client(address, port)
    c.login(b"admin", b"Secret Word")
    c.send(session_packet(RF_NODECNT, c.session)[:20])
    c.close()
    again = Client(address, port)
    check(again.login(b"viewer", b"look") == 1, "after a client closed mid-packet the server still serves")

    # A read-only user is refused every changing request, also those sent marked as reads.
    viewer = again
    for name, op, length, marked in CHANGING:
        block = bytearray(length)
        if op == 0x6E:
            block[8] = 1
        if name in ("EnableArrayHotFixAccess", "EnableMirrorHotFixAccess"):
            block[0] = 1
        reply = viewer.exchange(firmware_packet(viewer.session, op, bytes(block), access=marked))
        check(reply is not None and status(reply) == 5, "read-only %s refused" % name)
    for packet, what in ((lock_packet(viewer.session, 0, 1, 0), "RF_LOCK"),
                         (request_packet(viewer.session, 0x18, 1, 1), "a lock inside RF_REQUEST"),
                         (request_packet(viewer.session, 0x15, 1, 254, 0, bytes(294)), "clearing the event buffer")):
        check(status(viewer.exchange(packet)) == 5, "read-only: %s refused" % what)
    check(status(viewer.exchange(firmware_packet(viewer.session, 0x1000001A, bytes(4), access=0))) == 0,
          "read-only: an array progress read (sent marked as a change) runs")

    # Event reads: a read-only session reads in the consoles' mode (0) only; the modes of
    # dolvane (1), the agent's trap poll (2) and the notifier (4) move their program's place in
    # the buffer, and 254 empties it.
    for who, c, allowed in (("read-only", viewer, (0,)), ("full access", admin, (0, 1, 2, 4, 254))):
        for mode in (0, 1, 2, 4, 254):
            reply = c.exchange(request_packet(c.session, 0x15, 1, mode, 0xFFFFFFFF, bytes(294)))
            want = 0 if mode in allowed else 5
            check(reply is not None and status(reply) == want, "%s event read mode %d: status %d" % (who, mode, want))

    # 20 sessions; the 21st connection is closed at once.
    sessions = [admin, viewer]
    while len(sessions) < 20:
        c = Client(address, port)
        c.login(b"viewer", b"look")
        sessions.append(c)
    extra = Client(address, port, timeout=10)
    check(extra.closed_by_server(), "the 21st connection is closed at once")
    extra.close()
    for c in sessions[2:]:
        c.close()

    # Events reach the event log and both workstations.
    run("netmsg", "clear", "ws1")
    run("ctrlsim", "event", "async", "9", "16")
    check(wait_for(lambda: "Adapter 0" in run("netmsg", "list", "ws2").stdout), "an event reaches ws2")
    check(wait_for(lambda: "Adapter 0" in run("netmsg", "list", "ws1").stdout), "an event reaches ws1")
    dump = run("evtdump", "--source", "Ombrix").stdout
    check("147" in dump and "Adapter 0, Array Drive" in dump, "the event log holds the event: " + dump[-400:])
    run("regtool", "set", EVENTS, "Workstations", "multi_sz", "ws3")
    run("svcctl", "control", "Ombrix", "128")
    run("ctrlsim", "event", "async", "9", "20")
    check(wait_for(lambda: "Adapter 0" in run("netmsg", "list", "ws3").stdout), "user control 128 reaches the new list")
    check("Secret" not in dump and "secret" not in dump and "Look" not in dump, "no password in the event log")
    messenger_switches(root)
    refused_login_trace(root, address, port)
    clear_passwords_hashed(root, address, port)

    # Pause with a request in flight, continue, stop with idle clients.
    stop = threading.Event()
    bad = []
    answered = [0]

    def hammer():
        c = Client(address, port, timeout=30)
        c.login(b"admin", b"Secret Word")
        while not stop.is_set():
            r = c.exchange(firmware_packet(c.session, 0x28, bytes(84)))
            if r is None or status(r) != 0 or result(r) not in (0, 0x80000001):
                bad.append(r)
                return
            answered[0] += 1
        c.close()

    worker = threading.Thread(target=hammer)
    worker.start()
    wait_for(lambda: answered[0] > 10)
    paused = run("svcctl", "pause", "Ombrix")
    check(paused.stdout.startswith("Ombrix: PAUSED"), "pause: " + paused.stdout + paused.stderr)
    cont = run("svcctl", "continue", "Ombrix")
    check(cont.stdout.startswith("Ombrix: RUNNING"), "continue: " + cont.stdout + cont.stderr)
    c = Client(address, port)
    check(c.login(b"viewer", b"look") == 1, "a client connects at once after continue")
    c.close()
    after = answered[0]
    check(wait_for(lambda: answered[0] > after + 10), "requests run again after continue")
    stop.set()
    worker.join(60)
    check(not bad, "every request around the pause completed or failed cleanly")

    # A full-access user runs every one of them (the firmware answers as it will).
    admin = Client(address, port)
    admin.login(b"admin", b"Secret Word")
    for name, op, length, marked in CHANGING:
        block = bytearray(length)
        if op == 0x6E:
            block[8] = 1
        reply = admin.exchange(firmware_packet(admin.session, op, bytes(block), access=marked))
        check(reply is not None and status(reply) == 0, "full access runs %s" % name)
    check(status(admin.exchange(lock_packet(admin.session, 0, 1, 0x00020001))) == 0, "full access runs RF_LOCK")
    admin.close()

    idle = [Client(address, port) for _ in range(5)]
    for c in idle:
        c.login(b"admin", b"Secret Word")
    began = time.time()
    stopped = run("svcctl", "--timeout", "10", "stop", "Ombrix")
    took = time.time() - began
    check(stopped.stdout.startswith("Ombrix: STOPPED"), "stop: " + stopped.stdout + stopped.stderr)
    print("svcctl stop with 5 idle clients took %.2f s" % took)
    for c in idle:
        check(c.closed_by_server(), "an idle client's connection is closed at stop")
        c.close()
    check(run("dolvane", "-u").stdout.startswith("Ombrix removed."), "dolvane -u")


def raw_command_packet(session):
    """A raw command (class 3, service 2) with a 16-byte block 1 and an 8-byte block 2."""
    body = bytearray(64)
    struct.pack_into("<H", body, 8, 2)
    struct.pack_into("<I", body, 28, 16)
    struct.pack_into("<I", body, 52, 8)
    h = header(57 + 64 + 24, RF_REQUEST, session, 0, 0, b1len=16, b1field=56 + 24, b2field=56 + 56,
               record=record(0x20, 0, 3, 0, 64))
    return h + bytes(body) + bytes(24) + b"\0"


def controller_entries():
    """How many controller event entries the event log holds for Ombrix."""
    n = 0
    for line in run("evtdump", "--source", "Ombrix").stdout.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[-2] == "Ombrix" and fields[-1].isdigit() and 109 <= int(fields[-1]) <= 251:
            n += 1
    return n


def inbox(name):
    return run("netmsg", "list", name).stdout.count("From ")


def messenger_switches(root):
    """Each switch of messenger.conf, as dolvane loads the messenger for every message; the
    sender is the os file's computer name."""
    run("regtool", "set", EVENTS, "Workstations", "multi_sz", "ws3", "ws4")
    run("svcctl", "control", "Ombrix", "128")
    conf = os.path.join(root, "messenger.conf")
    index = 30
    for switch, ws3, ws4 in (("missing library", 0, 0), ("missing function", 0, 0), ("unknown WS3", 0, 1),
                             ("# none", 1, 1)):
        with open(conf, "w") as f:
            f.write(switch + "\n")
        for name in ("ws3", "ws4"):
            run("netmsg", "clear", name)
        # Two events: once the second's entry is written, the first's messages went or failed.
        for _ in range(2):
            before = controller_entries()
            run("ctrlsim", "event", "async", "9", str(index))
            index += 1
            check(wait_for(lambda: controller_entries() > before), "%s: the event is logged" % switch)
        got3, got4 = inbox("ws3"), inbox("ws4")
        check((got3 > 0) == (ws3 > 0) and (got4 > 0) == (ws4 > 0),
              "%s: ws3 got %d, ws4 got %d messages" % (switch, got3, got4))
    os.remove(conf)
    senders = [line for line in run("netmsg", "list", "ws4").stdout.splitlines() if line.startswith("From ")]
    check(senders and all(line.startswith("From E2ESERVER at ") for line in senders),
          "messages come from the os file's computer name: %s" % senders)


def start_after_failed_start():
    """Without the controller software's key the start fails; a start right after it is a
    start again (not "already running" while the first program ends), query says STOPPED,
    and with the key back the next start runs the service."""
    run("regtool", "delete", SERVICES + r"\zozarad")
    for what in ("a failed start", "a start right after it"):
        failed = run("svcctl", "start", "Ombrix", check_rc=False)
        check(failed.returncode == 1 and "stopped while starting" in failed.stderr, what + ": " + failed.stderr)
    query = run("svcctl", "query", "Ombrix").stdout
    check(query.startswith("Ombrix: STOPPED"), "query after the failed starts: " + query)
    run("regtool", "create", SERVICES + r"\zozarad")
    again = run("svcctl", "start", "Ombrix", check_rc=False)
    check(again.returncode == 0 and again.stdout.startswith("Ombrix: RUNNING"),
          "a start after the failed ones runs: " + again.stdout + again.stderr)
    run("svcctl", "stop", "Ombrix")


def refused_login_trace(root, address, port):
    """Refused logins are logged per peer, the first five in full and the rest summed up
    once an interval (8 s here), and a peer refused five times within a minute has its next
    login checked only 2 s after its last refusal while other peers are served at once."""
    guesser, other, stranger = "127.0.1.1", "127.0.1.2", "127.0.1.3"
    guesses = [b"Guess-%04d-pw" % n for n in range(7)]
    for guess in guesses[:5]:
        c = Client(address, port, source=guesser)
        check(c.login(b"admin", guess) is None and c.closed_by_server(), "a wrong guess is refused")
        c.close()
    fifth = time.time()
    c = Client(address, port, source=stranger)
    check(c.login(b"nobody-here", guesses[6]) is None, "an unknown user is refused")
    c.close()
    done = threading.Event()
    answer = {}

    def sixth():
        c = Client(address, port, source=guesser)
        answer["level"] = c.login(b"admin", guesses[5])
        answer["took"] = time.time() - fifth
        c.close()
        done.set()

    worker = threading.Thread(target=sixth)
    worker.start()
    c = Client(address, port, source=other)
    check(c.login(b"admin", b"Secret Word") == 0, "another peer logs in while the guesser waits")
    check(not done.is_set(), "the guesser's sixth refusal is still held back")
    c.close()
    worker.join(30)
    check(answer.get("level", 0) is None, "the sixth guess is refused")
    check(answer.get("took", 0) >= 1.9, "the sixth refusal came 2 s after the fifth: %.2f s" % answer.get("took", 0))

    # Six refusals: five entries in full, the sixth summed up.
    check(wait_for(lambda: refusals_summed_up(guesser) == 1, 20), "the sixth refusal summed up")
    check(len(refused_logins(guesser)) == 5, "five refusals in full: %s" % refused_logins(guesser))
    entries = refused_logins(guesser)
    check(entries and entries[0] == ("admin", "wrong password"), "the first entry: %s" % entries[:1])
    check(refused_logins(stranger) == [("nobody-here", "unknown user")],
          "the unknown user's entry names it as sent: %s" % refused_logins(stranger))
    check(not refused_logins(other), "the other peer's login left no entry")
    found = files_containing(root, guesses + [b"Secret Word", b"secret word", b"Secret Wort"])
    check(not found, "no password text in the machine directory: %s" % found)


def clear_passwords_hashed(root, address, port):
    """A user written in the clear while the service runs is hashed by its first login, and
    one written before control 128 by the control."""
    run("regtool", "set", USERS, "user_2", "sz", "late")
    run("regtool", "set", USERS, "passwd_2", "sz", "Fresh Start 42")
    run("regtool", "set", USERS, "access_2", "dword", "1")
    c = Client(address, port)
    check(c.login(b"late", b"fresh start 42") == 1, "a user added while running logs in")
    c.close()
    check(run("regtool", "get", USERS, "passwd_2").stdout.startswith("pbkdf2-sha256$"), "its first login hashed it")
    run("regtool", "set", USERS, "user_3", "sz", "later")
    run("regtool", "set", USERS, "passwd_3", "sz", "Clear Until 128")
    run("regtool", "set", USERS, "access_3", "dword", "0")
    run("svcctl", "control", "Ombrix", "128")
    check(wait_for(lambda: run("regtool", "get", USERS, "passwd_3").stdout.startswith("pbkdf2-sha256$"), 10),
          "control 128 hashed it")
    c = Client(address, port)
    check(c.login(b"later", b"Clear Until 128") == 0, "and it logs in")
    c.close()
    found = files_containing(root, [b"Fresh Start 42", b"fresh start 42", b"Clear Until 128", b"clear until 128"])
    check(not found, "no clear password in the machine directory: %s" % found)


# Every changing request of the request table (name, sub-opcode, data length, the access
# byte its request function sends).
CHANGING = [
    ("BuildArrayDrive", 0x10000010, 324, 0), ("WriteArrayDriveInfo", 0x10000028, 324, 0),
    ("RemoveArrayDrive", 0x10000011, 0, 0), ("WriteArrayDriveName", 0x10000013, 8, 0),
    ("AddArrayHotFix", 0x10000015, 16, 0), ("RemoveArrayHotFix", 0x10000016, 16, 0),
    ("ReplaceArrayComponent", 0x10000018, 16, 0), ("WriteArrayOp1C", 0x1000001C, 4, 0),
    ("WriteArrayOp19", 0x10000019, 4, 0), ("WriteArrayOp2A", 0x1000002A, 324, 0),
    ("WriteHostDriveList", 0x10010003, 16, 0), ("RemoveHostDrive", 0x10010004, 0, 0),
    ("WriteArrayOp2D", 0x1000002D, 4, 0), ("WriteArrayOp2E", 0x1000002E, 324, 0),
    ("RunArrayOp2F", 0x1000002F, 0, 0), ("RunArrayOp30", 0x10000030, 0, 0), ("RunArrayOp31", 0x10000031, 0, 0),
    ("WriteHostDriveOp05", 0x10010005, 1, 0), ("ReadControllerOp6E (set)", 0x6E, 16, 1),
    ("SetAlarmState", 0x17, 1, 0), ("SendEnclosureCommand", 0x20002, 16, 0),
    ("WriteDeviceEnclosureLink", 0x20010, 16, 0), ("ClearDeviceEnclosureLink", 0x20012, 16, 0),
    ("WriteEnclosureOp20", 0x20020, 16, 0), ("WriteEnclosureOp24", 0x20024, 16, 0),
    ("WriteEnclosureOp25", 0x20025, 1, 0), ("WriteEnclosureOp26", 0x20026, 1, 0),
    ("WriteEnclosureOp27", 0x20027, 1, 0), ("WriteCacheSettings", 0x32, 72, 0), ("WriteCacheOp33", 0x33, 72, 0),
    ("SendFcPortRequest", 0x20000082, 32, 1), ("StopSurfaceCheckByAddress", 0x20000018, 0, 0),
    ("RunDeviceOp08ByAddress", 0x20000008, 0, 0), ("WriteDeviceParametersByAddress", 0x20000002, 112, 0),
    ("UnlockDiskByAddress", 0x2000000D, 0, 0), ("LockDiskByAddress", 0x2000000E, 0, 0),
    ("RunDeviceOp2E", 0x2000002E, 0, 0), ("WriteDeviceOp2F", 0x2000002F, 4, 0),
    ("WriteLogicalDriveOp0F", 0x8000000F, 8, 0), ("BuildLogicalDriveByAddress", 0xE, 16, 0),
    ("RemoveLogicalDrive", 0xF, 0, 0), ("AddMirrorComponent", 0x10, 4, 0), ("RemoveMirrorComponent", 0x11, 4, 0),
    ("RunDriveOp12", 0x12, 0, 0), ("WriteDriveOp06", 0x6, 4, 0), ("SaveConfiguration", 0x3, 0, 0),
    ("WriteLogicalDriveName", 0x8, 8, 0), ("WriteDriveOp1F", 0x1F, 4, 0), ("WriteControllerOp7E", 0x7E, 4, 0),
    ("WriteControllerSettings", 0x2B, 380, 0), ("WriteControllerOp2C", 0x2C, 4, 0),
    ("WriteControllerOp2D", 0x2D, 4, 0), ("WriteControllerOp2E", 0x2E, 44, 0),
    ("EnterMaintenanceOp0C", 0xC, 0, 0), ("LeaveMaintenanceOp0D", 0xD, 0, 0),
    ("EnterMaintenanceOp72", 0x72, 4, 0), ("LeaveMaintenanceOp73", 0x73, 4, 0),
    ("BeginHotPlugPause", 0x20, 0, 0), ("EndHotPlugPause", 0x21, 0, 0), ("WriteHotPlugOp24", 0x24, 12, 0),
    ("RescanDeviceIdByAddress", 0x20000014, 4, 1), ("RescanChannelIds", 0x74, 4, 1),
    ("AddHotPlugDiskToDrive", 0x10000003, 8, 0), ("AddHotPlugDisk", 0x10000002, 8, 0),
    ("ReplaceHotPlugDisk", 0x10000004, 12, 0), ("RunDriveOp0A", 0xA, 0, 0),
    ("DownloadFirmwareOp40", 0x40, 16, 1), ("DownloadFirmwareOp41", 0x41, 16, 1),
    ("DownloadFirmwareOp42", 0x42, 16, 1), ("DownloadFirmwareOp46", 0x46, 16, 1),
    ("FlashAccessOp47", 0x47, 44, 1), ("FlashAccessOp48", 0x48, 44, 1), ("FlashAccessOp4F", 0x4F, 44, 1),
    ("ReadFlashOp4D", 0x4D, 4, 1), ("DownloadFirmwareOp4C", 0x4C, 44, 1), ("WriteEnclosureOp51", 0x51, 16, 0),
    ("AddPoolHotFix", 0x60, 16, 0), ("RemovePoolHotFix", 0x61, 16, 0),
    ("EnableArrayHotFixAccess", 0x1000000A, 4, 0), ("DisableArrayHotFixAccess", 0x1000000A, 4, 0),
    ("EnableMirrorHotFixAccess", 0x63, 4, 0), ("DisableMirrorHotFixAccess", 0x63, 4, 0),
    ("RunDriveOp09", 0x9, 0, 0), ("WriteControllerParameterBlock", 0x5, 12, 0),
    ("WriteDeviceOp27ByAddress", 0x20000027, 16, 1), ("StartSurfaceCheckByAddress", 0x20000013, 0, 0),
]

if __name__ == "__main__":
    sys.exit(main())
