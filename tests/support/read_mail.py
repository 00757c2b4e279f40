"""Reads one message from stdin as a standard mail reader does (Python's email package with its
default policy) and writes what a person would see of it as one JSON object: the recipients
of "To" (its header lines read as UTF-8), the subject, the body as text, the sender's display name and address, the whole sender as a reader that follows
RFC 2047 to the letter shows it, the transfer encoding and character set, the longest line and
the longest header line that holds an encoded word, in octets, and the defects the reader found."""

import json
import re
import sys
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser, Parser

ENCODED_WORD = re.compile(rb"=\?[^?\s]+\?[BbQq]\?[^?\s]*\?=")


def rfc2047_reading(value):
    """The header as RFC 2047 has it read: encoded words decoded, and the blanks between two
    encoded words dropped (the email package's default policy keeps them in a display name)."""
    return None if value is None else str(make_header(decode_header(value)))


def main():
    data = sys.stdin.buffer.read()
    message = BytesParser(policy=policy.default).parsebytes(data)
    raw = BytesParser(policy=policy.compat32).parsebytes(data, headersonly=True)
    head = data.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    subject = message["subject"]
    defects = [type(defect).__name__ for defect in message.defects]
    if subject is not None:
        defects += [type(defect).__name__ for defect in subject.defects]
    sender = message["from"]
    mailbox = sender.addresses[0] if sender is not None and sender.addresses else None
    if sender is not None:
        defects += [type(defect).__name__ for defect in sender.defects]
    # Header lines in UTF-8 (RFC 6532) read as text: the byte parser would take them for damage.
    utf8_head = Parser(policy=policy.SMTPUTF8).parsestr(
        data.decode("utf-8", "surrogateescape"), headersonly=True)
    to = utf8_head["to"]
    json.dump({
        "to": [] if to is None else [mailbox.addr_spec for mailbox in to.addresses],
        "subject": None if subject is None else str(subject),
        "body": message.get_content(),
        "fromName": None if mailbox is None else mailbox.display_name,
        "fromAddress": None if mailbox is None else mailbox.addr_spec,
        "fromWords": rfc2047_reading(raw["from"]),
        "transferEncoding": message.get("Content-Transfer-Encoding"),
        "charset": message.get_content_charset(),
        "longestLine": max(len(line) for line in data.split(b"\r\n")),
        "longestEncodedLine": max([len(line) for line in head if ENCODED_WORD.search(line)],
                                  default=0),
        "defects": defects,
    }, sys.stdout)


if __name__ == "__main__":
    main()
