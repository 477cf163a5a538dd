#!/usr/bin/env python3
"""dolvane as a service under svcctl, on the default simulated machine, against a client
written here from the remote packet layout alone: the 56-byte header, the request record,
the login scrambling (the run-time library's rand and RANMAR, both written out below)."""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ.get("RAIDSUITE_BIN", os.path.join(os.path.dirname(__file__), "../../../build/bin"))
MAGIC = 0x564A
KEY_CONSTANT = 0x5A3C
RF_OPEN, RF_CLOSE, RF_NODECNT, RF_SERVER, RF_REQUEST, RF_LOCK = 0, 1, 2, 3, 6, 7
SERVICES = r"HKLM\SYSTEM\CurrentControlSet\Services"
USERS = SERVICES + r"\Ombrix\Parameters\IOCTLSrv"
EVENTS = SERVICES + r"\Ombrix\Parameters\Events"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


# ---- generators --------------------------------------------------------------------------

def lcg_stream(seed, n):
    state, out = seed, []
    for _ in range(n):
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        out.append((state >> 16) & 0x7FFF)
    return out


class Ranmar:
    def __init__(self, ij, kl):
        i, j, k, l = (ij // 177) % 177 + 2, ij % 177 + 2, (kl // 169) % 178 + 1, kl % 169
        self.u = [0.0] * 98
        for ii in range(1, 98):
            s, t = 0.0, 0.5
            for _ in range(24):
                m = (((i * j) % 179) * k) % 179
                i, j, k = j, k, m
                l = (53 * l + 1) % 169
                if (l * m) % 64 >= 32:
                    s += t
                t *= 0.5
            self.u[ii] = s
        self.c, self.cd, self.cm = 362436.0 / 16777216.0, 7654321.0 / 16777216.0, 16777213.0 / 16777216.0
        self.i97, self.j97 = 97, 33

    def next(self):
        uni = self.u[self.i97] - self.u[self.j97]
        if uni < 0.0:
            uni += 1.0
        self.u[self.i97] = uni
        self.i97 = 97 if self.i97 == 1 else self.i97 - 1
        self.j97 = 97 if self.j97 == 1 else self.j97 - 1
        self.c -= self.cd
        if self.c < 0.0:
            self.c += self.cm
        uni -= self.c
        if uni < 0.0:
            uni += 1.0
        return uni


def scramble(kind, seed, password):
    if kind == 0:
        return password
    if kind == 1:
        return bytes(b ^ (v & 0xFF) for b, v in zip(password, lcg_stream(seed, len(password))))
    r = Ranmar(0, seed)
    return bytes(b ^ (int(r.next() * 32767) & 0xFF) for b in password)


# ---- packets ------------------------------------------------------------------------------

def header(length, rtype, word12=0, b14=0, b15=0, extra=b"", b1len=0, b1field=0, b2field=0, record=b""):
    h = struct.pack("<HHHHIHBB8sBBHHH", length, MAGIC, rtype, 0, 0, word12, b14, b15, extra.ljust(8, b"\0"),
                    0x20, 0, b1len, b1field, b2field)
    return h + record.ljust(24, b"\0")


def record(command, access, rclass, parameter, data_length):
    return struct.pack("<HBBIIHHII", command, access, rclass, parameter, 0, data_length, 0, 0, 0)


def open_packet(user, password, kind, seed, level=0xFFFF):
    sent = scramble(kind, seed, password)
    data = user + sent
    extra = bytes([len(user), len(sent), kind])
    return header(57 + len(data), RF_OPEN, level, (seed ^ KEY_CONSTANT) & 0xFF, (seed ^ KEY_CONSTANT) >> 8,
                  extra) + data + b"\0"


def session_packet(rtype, session):
    return header(57, rtype, session) + b"\0"


def request_packet(session, command, access, rclass=0, parameter=0, data=b"", controller=0):
    return header(57 + len(data), RF_REQUEST, session, controller, access,
                  record=record(command, access, rclass, parameter, len(data))) + data + b"\0"


def firmware_packet(session, sub_opcode, block, access=1, parameter=0, address=0xFFFF, service=5, rclass=9):
    body = bytearray(64)
    struct.pack_into("<IIHHIII", body, 0, parameter, 0, service, len(block) if service == 5 else 0, sub_opcode,
                     address, 56 + 64)
    length = 57 + 64 + len(block)
    h = header(length, RF_REQUEST, session, 0, access, b1len=len(block), b1field=56 + 20 if block else 0,
               record=record(0x20, access, rclass, 0, 64))
    return h + bytes(body) + block + b"\0"


def lock_packet(session, controller, lock_class, parameter):
    return header(57, RF_LOCK, session, controller, lock_class, struct.pack("<HH", parameter & 0xFFFF, parameter >> 16)) + b"\0"


def status(reply):
    return struct.unpack_from("<H", reply, 6)[0]


def result(reply):
    return struct.unpack_from("<I", reply, 8)[0]


class Client:
    def __init__(self, address, port, timeout=20):
        self.sock = socket.create_connection((address, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.session = None

    def send(self, data):
        self.sock.sendall(data)

    def receive(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                return None
            out += chunk
        return out

    def exchange(self, packet):
        self.send(packet)
        return self.receive(len(packet))

    def closed_by_server(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def login(self, user, password, kind=2):
        seed = int(time.time()) % 30082
        reply = self.exchange(open_packet(user, password, kind, seed))
        if reply is None or status(reply) != 0:
            return None
        self.session = struct.unpack_from("<H", reply, 14)[0]
        return struct.unpack_from("<H", reply, 12)[0]

    def close(self):
        self.sock.close()


# ---- the machine ----------------------------------------------------------------------------

def run(*args, check_rc=True, timeout=60):
    r = subprocess.run([os.path.join(BIN, args[0])] + list(args[1:]), capture_output=True, text=True, timeout=timeout)
    if check_rc and r.returncode != 0:
        print("command failed:", args, r.stdout, r.stderr, flush=True)
        failures.append("command " + " ".join(args))
    return r


def wait_for(predicate, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def free_port(address):
    s = socket.socket()
    s.bind((address, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    root = tempfile.mkdtemp(prefix="dolvane-e2e-")
    os.environ["RAIDSUITE_ROOT"] = root
    address = "127.0.0.%d" % (2 + os.getpid() % 250)
    port = free_port(address)
    try:
        scenario(root, address, port)
    finally:
        run("svcctl", "--timeout", "10", "kill", "Ombrix", check_rc=False)
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def scenario(root, address, port):
    run("ctrlsim", "init", "--sample", "default", "--force")
    run("regtool", "create", SERVICES + r"\zozarad")
    for n, (user, password, access) in enumerate([("admin", "Secret Word", 0), ("viewer", "Look", 1), ("nolevel", "pw", None)]):
        run("regtool", "set", USERS, "user_%d" % n, "sz", user)
        run("regtool", "set", USERS, "passwd_%d" % n, "sz", password)
        if access is not None:
            run("regtool", "set", USERS, "access_%d" % n, "dword", str(access))
    run("regtool", "set", EVENTS, "PollInterval", "dword", "1")
    run("regtool", "set", EVENTS, "Workstations", "multi_sz", "ws1", "ws2")
    with open(os.path.join(root, "network"), "w") as f:
        f.write("# this machine's address\naddress = %s\nport = %d\n" % (address, port))

    check(run("dolvane", "-V").stdout == "Ombrix v2.03\nThe service is not installed\n", "dolvane -V")
    check(run("dolvane", "-h").stdout.startswith("Ombrix v2.03\nUsage:\ndolvane -h,-?:\tThis help screen\n"), "dolvane -h")
    check(run("dolvane", "-i").stdout == "Ombrix installed\n", "dolvane -i installs Ombrix")
    check(run("dolvane", "-v").stdout.endswith("The service is currently installed\n"), "dolvane -v after -i")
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
        c = Client(address, port, timeout=10)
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
