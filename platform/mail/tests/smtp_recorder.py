#!/usr/bin/python3
"""A loopback SMTP server for the tests: records each mail it takes as one line.

usage: smtp_recorder.py HOST:PORT OUTFILE [--offer both|8bitmime|none] [--refuse ADDRESS]...
                        [--refuse-for-now ADDRESS]... [--drop-data ADDRESS]... [--slow-data ADDRESS]...
                        [--silent]

Each line of OUTFILE: "MAIL", then the sender, the MAIL FROM parameters (blank-separated), the
recipients (comma-separated) and the data as the server took it, each base64, tab-separated.
--offer says which of 8BITMIME and SMTPUTF8 the EHLO reply names; a server that offers neither
also refuses data with bytes beyond ASCII, as a strict seven-bit server does. --refuse answers
550 to RCPT TO for the address, --refuse-for-now 450. Each RCPT TO is a line as well: "RCPT",
the address (base64) and the reply's code; each EHLO "EHLO" and the name the client gave (base64). --silent accepts connections and never says a word: each
connection is written to OUTFILE as "ACCEPTED<tab>N" and, once the client goes, "CLOSED<tab>N".
--drop-data answers 354 to the DATA of a mail for the address, reads one line and closes the
connection, writing "DROPPED" and the address (base64). --slow-data answers the data of a mail
for the address only after a second.
Port 0 takes a port the kernel chooses. Once it listens it writes its port to OUTFILE, as
"PORT<tab>N" (first for port 0; after a restart on a given port, the sign that it is back).
"""
import argparse
import asyncio
import base64
import signal
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, out, offer, refuse, refuse_for_now=(), drop_data=(), slow_data=()):
        self.out = out
        self.offer = offer
        self.refuse = set(refuse)
        self.refuse_for_now = set(refuse_for_now)
        self.drop_data = set(drop_data)
        self.slow_data = set(slow_data)

    def write(self, *fields):
        with open(self.out, "a", encoding="ascii") as f:
            f.write("\t".join(fields) + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.write("EHLO", base64.b64encode(hostname.encode("utf-8")).decode("ascii"))
        hidden = {"both": set(), "8bitmime": {"SMTPUTF8"}, "none": {"SMTPUTF8", "8BITMIME"}}[self.offer]
        return [r for r in responses if r[4:].split(" ")[0] not in hidden]

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        answer = "250 OK"
        if address in self.refuse:
            answer = "550 5.1.1 <%s>: no such user here" % address
        elif address in self.refuse_for_now:
            answer = "450 4.2.1 <%s>: mailbox busy, try later" % address
        else:
            envelope.rcpt_tos.append(address)
        self.write("RCPT", base64.b64encode(address.encode("utf-8")).decode("ascii"), answer[:3])
        return answer

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or b""
        if self.slow_data.intersection(envelope.rcpt_tos):
            await asyncio.sleep(1)
        if self.offer == "none" and any(b >= 0x80 for b in data):
            return "554 5.6.0 eight-bit data refused"
        def b64(value):
            raw = value if isinstance(value, bytes) else value.encode("utf-8")
            return base64.b64encode(raw).decode("ascii")
        self.write("MAIL", b64(envelope.mail_from), b64(" ".join(envelope.mail_options)), b64(",".join(envelope.rcpt_tos)),
                   b64(data))
        return "250 2.0.0 queued"


class DroppingSMTP(SMTP):
    """Closes the connection in the middle of the data of a mail for a --drop-data address."""

    def __init__(self, recorder, **kwargs):
        super().__init__(recorder, **kwargs)
        self.recorder = recorder

    async def smtp_DATA(self, arg):
        dropped = [a for a in self.envelope.rcpt_tos if a in self.recorder.drop_data]
        if not dropped or arg:
            return await super().smtp_DATA(arg)
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await self._reader.readline()
        self.recorder.write("DROPPED", base64.b64encode(dropped[0].encode("utf-8")).decode("ascii"))
        self.transport.close()


async def serve(args):
    host, port = args.listen.rsplit(":", 1)
    loop = asyncio.get_running_loop()
    if args.silent:
        count = 0

        async def hold(reader, writer):
            nonlocal count
            count += 1
            me = count
            Recorder(args.out, "both", []).write("ACCEPTED", str(me))
            while await reader.read(4096):
                pass
            Recorder(args.out, "both", []).write("CLOSED", str(me))
            writer.close()

        server = await asyncio.start_server(hold, host, int(port))
    else:
        recorder = Recorder(args.out, args.offer, args.refuse, args.refuse_for_now, args.drop_data,
                            args.slow_data)
        server = await loop.create_server(
            lambda: DroppingSMTP(recorder, enable_SMTPUTF8=args.offer == "both", decode_data=False, hostname="recorder"),
            host, int(port))
    # Once it listens: the port it took, and for a port given a sign that it is back.
    Recorder(args.out, "both", []).write("PORT", str(server.sockets[0].getsockname()[1]))
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    async with server:
        await stop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("listen")
    parser.add_argument("out")
    parser.add_argument("--offer", choices=["both", "8bitmime", "none"], default="both")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--refuse-for-now", action="append", default=[])
    parser.add_argument("--drop-data", action="append", default=[])
    parser.add_argument("--slow-data", action="append", default=[])
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    if not args.listen.startswith("127."):
        sys.exit("smtp_recorder.py: loopback addresses only")
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
