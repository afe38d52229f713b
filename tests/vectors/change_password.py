#!/usr/bin/python3
"""Prints the passwords that the tests expect Qx_AgentApi_ChangePassword to send."""
import base64
import struct

from Cryptodome.Hash import MD5


def message(*fields):
    body = b"".join(struct.pack(">II", field, len(value)) + value for field, value in fields)
    signed = struct.pack(">IIII", 1, 1, 32 + len(body), len(fields)) + body
    return base64.b64encode(MD5.new(signed).digest() + signed).decode()


print("all three texts:", message((3, b"password"), (4, b"new"), (6, b"note")))
print("the current password alone:", message((3, b"password")))
