"""Reads one message from stdin as a standard mail reader does (Python's email package with its
default policy) and writes what a person would see of it as one JSON object: the subject, the
body as text, the sender's display name and address, the transfer encoding and character set,
the longest line in octets and the defects the reader found."""

import json
import sys
from email import policy
from email.parser import BytesParser


def main():
    data = sys.stdin.buffer.read()
    message = BytesParser(policy=policy.default).parsebytes(data)
    subject = message["subject"]
    defects = [type(defect).__name__ for defect in message.defects]
    if subject is not None:
        defects += [type(defect).__name__ for defect in subject.defects]
    sender = message["from"]
    mailbox = sender.addresses[0] if sender is not None and sender.addresses else None
    if sender is not None:
        defects += [type(defect).__name__ for defect in sender.defects]
    json.dump({
        "subject": None if subject is None else str(subject),
        "body": message.get_content(),
        "fromName": None if mailbox is None else mailbox.display_name,
        "fromAddress": None if mailbox is None else mailbox.addr_spec,
        "transferEncoding": message.get("Content-Transfer-Encoding"),
        "charset": message.get_content_charset(),
        "longestLine": max(len(line) for line in data.split(b"\r\n")),
        "defects": defects,
    }, sys.stdout)


if __name__ == "__main__":
    main()
