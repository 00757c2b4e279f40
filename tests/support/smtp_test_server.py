"""An SMTP server for the tests, on 127.0.0.1 only (aiosmtpd, Debian package python3-aiosmtpd).

Writes one JSON object per line to stdout: {"ready": port} once it listens, then one
{"event": "auth", ...} per login attempt and one {"event": "mail", ...} per message taken,
each with the TLS version of the connection (null without TLS) and the parameters of MAIL FROM.
With --strict it refuses, as a strict gateway does, what the mail standards do not allow, with
one {"event": "refused", ...}. SMTPUTF8 is offered with --smtputf8 only (without it, an address
in UTF-8 is answered 500), 8BITMIME unless --no-8bitmime. With --refuse-smtputf8 it offers
SMTPUTF8 and answers 555 to a MAIL FROM that asks for it; with --max-recipients it takes that
many recipients in a transaction and answers the next ones 452, as RFC 5321 has a server do.
"""

import argparse
import asyncio
import base64
import json
import signal
import ssl
import logging
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

VERSIONS = {
    "1.0": ssl.TLSVersion.TLSv1,
    "1.1": ssl.TLSVersion.TLSv1_1,
    "1.2": ssl.TLSVersion.TLSv1_2,
    "1.3": ssl.TLSVersion.TLSv1_3,
}


def emit(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def tls_version(server):
    transport = server.transport
    ssl_object = transport.get_extra_info("ssl_object") if transport else None
    return ssl_object.version() if ssl_object else None


def strict_refusal(content, envelope, eight_bit_mime):
    """What a strict gateway answers to a message that RFC 5321 and 5322 do not allow, or None:
    a NUL, a CR or LF that is no line end, a line over 998 octets, a header with 8-bit bytes
    without SMTPUTF8 asked (RFC 6531), a body with 8-bit bytes without BODY=8BITMIME asked of a
    server that offers it (RFC 6152)."""
    if b"\0" in content:
        return "550 5.6.0 NUL in data"
    lines = content.split(b"\r\n")
    for line in lines:
        if b"\r" in line or b"\n" in line:
            return "550 5.6.0 bare CR or LF in data"
        if len(line) > 998:
            return "550 5.6.0 line over 998 octets (%d)" % len(line)
    head, _, body = content.partition(b"\r\n\r\n")
    if any(byte > 127 for byte in head) and not envelope.smtp_utf8:
        return "550 5.6.0 8-bit octets in the header"
    if any(byte > 127 for byte in body) and not (
            eight_bit_mime and "BODY=8BITMIME" in envelope.mail_options):
        return "554 5.6.1 8-bit octets in the body"
    return None


class Handler:
    def __init__(self, refused, strict, eight_bit_mime, refuse_smtputf8, max_recipients):
        # Each refused address with its reply, sent as UTF-8 octets whatever the server offers.
        self.refused = dict(refused)
        self.strict = strict
        self.eight_bit_mime = eight_bit_mime
        self.refuse_smtputf8 = refuse_smtputf8
        self.max_recipients = max_recipients

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.eight_bit_mime:
            return responses
        return [line for line in responses if line[4:] != "8BITMIME"]

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.refuse_smtputf8 and "SMTPUTF8" in (option.upper() for option in mail_options):
            return "555 5.5.4 SMTPUTF8 is not taken here"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return self.refused[address].encode("utf-8")
        if self.max_recipients and len(envelope.rcpt_tos) >= self.max_recipients:
            return "452 4.5.3 Too many recipients"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        refusal = (strict_refusal(envelope.original_content, envelope, self.eight_bit_mime)
                   if self.strict else None)
        if refusal:
            emit({"event": "refused", "reply": refusal})
            return refusal
        emit({
            "event": "mail",
            "helo": session.host_name,
            "ehlo": bool(session.extended_smtp),
            "login": session.auth_data if session.authenticated else None,
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "options": envelope.mail_options,
            "data": base64.b64encode(envelope.original_content).decode("ascii"),
            "tls": tls_version(server),
        })
        return "250 Message accepted for delivery"


def make_authenticator(users):
    def authenticator(server, session, envelope, mechanism, auth_data):
        login = password = None
        if isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode("utf-8", "replace")
            password = auth_data.password.decode("utf-8", "replace")
        success = login is not None and users.get(login) == password
        emit({"event": "auth", "mechanism": mechanism, "login": login, "success": success,
              "tls": tls_version(server)})
        if success:
            return AuthResult(success=True, auth_data=login)
        # Not handled: aiosmtpd then answers 535 itself.
        return AuthResult(success=False, handled=False)
    return authenticator


def tls_context(args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.min_tls:
        context.minimum_version = VERSIONS[args.min_tls]
    if args.max_tls:
        context.maximum_version = VERSIONS[args.max_tls]
    if args.min_tls in ("1.0", "1.1"):
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
    return context


def main():
    # aiosmtpd logs a warning about its own use of a deprecated session field.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--min-tls", choices=sorted(VERSIONS))
    parser.add_argument("--max-tls", choices=sorted(VERSIONS))
    parser.add_argument("--user", action="append", default=[], help="name:password")
    parser.add_argument("--auth-mechanism", action="append", default=[],
                        help="offer only these (PLAIN, LOGIN)")
    parser.add_argument("--refuse", action="append", default=[], help="recipient to refuse")
    parser.add_argument("--refuse-with", nargs=2, action="append", default=[],
                        metavar=("RECIPIENT", "REPLY"), help="recipient to refuse with this reply")
    parser.add_argument("--strict", action="store_true",
                        help="refuse messages that the standards do not allow, as gateways do")
    parser.add_argument("--smtputf8", action="store_true",
                        help="offer SMTPUTF8 and take addresses in UTF-8")
    parser.add_argument("--no-8bitmime", action="store_true", help="do not offer 8BITMIME")
    parser.add_argument("--refuse-smtputf8", action="store_true",
                        help="offer SMTPUTF8, then answer 555 to a MAIL FROM that asks for it")
    parser.add_argument("--max-recipients", type=int, default=0,
                        help="recipients taken in one transaction; 452 for those after")
    args = parser.parse_args()

    users = dict(entry.split(":", 1) for entry in args.user)
    refused = [(address, "550 5.1.1 User unknown") for address in args.refuse] + args.refuse_with
    handler = Handler(refused, args.strict, not args.no_8bitmime, args.refuse_smtputf8,
                      args.max_recipients)
    starttls = tls_context(args) if args.mode == "starttls" else None
    implicit = tls_context(args) if args.mode == "implicit" else None
    excluded = [m for m in ("PLAIN", "LOGIN") if args.auth_mechanism and m not in args.auth_mechanism]

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return SMTP(handler, hostname="localhost", ident="Test SMTP", tls_context=starttls,
                    auth_require_tls=False, authenticator=make_authenticator(users),
                    auth_exclude_mechanism=excluded,
                    enable_SMTPUTF8=args.smtputf8 or args.refuse_smtputf8, loop=loop)

    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=args.port, ssl=implicit))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    emit({"ready": args.port})
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
