"""A client of dolvane's remote protocol written from the packet layout alone (the 56-byte
header, the request record, the login scrambling: the run-time library's rand and RANMAR,
both written out below), and the machine helpers the end-to-end tests share."""

import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time

BIN = os.environ.get("RAIDSUITE_BIN", os.path.join(os.path.dirname(__file__), "../../../build/bin"))
MAGIC = 0x564A
KEY_CONSTANT = 0x5A3C
RF_OPEN, RF_CLOSE, RF_NODECNT, RF_SERVER, RF_REQUEST, RF_LOCK = 0, 1, 2, 3, 6, 7
SERVICES = r"HKLM\SYSTEM\CurrentControlSet\Services"
USERS = SERVICES + r"\Ombrix\Parameters\IOCTLSrv"
PARAMETERS = SERVICES + r"\Ombrix\Parameters"
EVENTS = PARAMETERS + r"\Events"
failures = []
SEED_USERS = [("admin", "Secret Word", 0), ("viewer", "Look", 1), ("nolevel", "pw", None)]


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
    def __init__(self, address, port, timeout=20, source=None):
        self.sock = socket.create_connection((address, port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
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

    def leave(self, timeout=20):
        """Ends the connection as a console that quits does, and waits until the server has
        closed its end: from then on it no longer counts the session. True when it did within
        `timeout`."""
        gone = False
        try:
            self.sock.shutdown(socket.SHUT_WR)
            self.sock.settimeout(timeout)
            while self.sock.recv(4096):
                pass
            gone = True
        except socket.timeout:
            pass
        except OSError:
            gone = True  # reset: the server's end is gone too
        self.sock.close()
        return gone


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




def machine_address():
    """A loopback address and a free port of their own for this run, so that concurrent runs
    do not meet."""
    address = "127.0.0.%d" % (2 + os.getpid() % 250)
    return address, free_port(address)


def prepare_machine(root, address, port, users=SEED_USERS, workstations=("ws1", "ws2")):
    """The default simulated machine with the controller software key, a user table (an
    access of None leaves access_N out), one-second event polls and the network file."""
    run("ctrlsim", "init", "--sample", "default", "--force")
    run("regtool", "create", SERVICES + r"\zozarad")
    for n, (user, password, access) in enumerate(users):
        run("regtool", "set", USERS, "user_%d" % n, "sz", user)
        run("regtool", "set", USERS, "passwd_%d" % n, "sz", password)
        if access is not None:
            run("regtool", "set", USERS, "access_%d" % n, "dword", str(access))
    run("regtool", "set", EVENTS, "PollInterval", "dword", "1")
    if workstations:
        run("regtool", "set", EVENTS, "Workstations", "multi_sz", *workstations)
    with open(os.path.join(root, "network"), "w") as f:
        f.write("# this machine's address\naddress = %s\nport = %d\n" % (address, port))


def refused_logins(peer):
    """The refused-login entries of the event log that name `peer`: (user, reason) each."""
    out = []
    for line in run("evtdump", "--source", "Ombrix").stdout.splitlines():
        text = line.strip()
        prefix = 'A login as "'
        if not text.startswith(prefix) or (' from %s was refused: ' % peer) not in text:
            continue
        user, _, rest = text[len(prefix):].partition('" from %s was refused: ' % peer)
        out.append((user, rest.rstrip(".")))
    return out


def refusals_summed_up(peer):
    """The refused logins of `peer` that the event log sums up ("N more refused logins from
    PEER" entries), in all."""
    total = 0
    suffix = " more refused logins from %s" % peer
    for line in run("evtdump", "--source", "Ombrix").stdout.splitlines():
        count, found, rest = line.strip().partition(suffix)
        if found and not rest and count.isdigit():
            total += int(count)
    return total


def files_containing(root, texts):
    """Every file below `root` that holds one of `texts` (bytes), as (path, text)."""
    found = []
    for dirpath, _, files in os.walk(root):
        for name in files:
            path = os.path.join(dirpath, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            found += [(path, t) for t in texts if t in data]
    return found


def run_scenario(prefix, scenario):
    """scenario(root, address, port) in a fresh machine directory of its own; the service is
    killed and the directory removed after it, however it ended. 1 when a check failed."""
    root = tempfile.mkdtemp(prefix=prefix)
    os.environ["RAIDSUITE_ROOT"] = root
    address, port = machine_address()
    try:
        scenario(root, address, port)
    finally:
        run("svcctl", "--timeout", "10", "kill", "Ombrix", check_rc=False)
        shutil.rmtree(root, ignore_errors=True)
    return outcome()


def outcome():
    """The script's exit status from the checks so far, said in a line: 1 when one failed."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0
