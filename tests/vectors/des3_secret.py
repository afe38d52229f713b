#!/usr/bin/python3
"""Prints the expected values of the token tests and of tests/support/TestToken.h. Needs pycryptodome."""
import base64
import hashlib

from Cryptodome.Cipher import DES3
from Cryptodome.Util.Padding import pad

HOST_KEY = bytes.fromhex("0123456789abcdef 23456789abcdef01 456789abcdef0123")


def encrypt(iv, plain):
    return DES3.new(HOST_KEY, DES3.MODE_CBC, iv).encrypt(pad(plain, 8))


DERIVATION_TEXT = b"The digest of this text under the host key becomes the host's IV."
HOST_IV = hashlib.md5(encrypt(b"abcdefgh", DERIVATION_TEXT)).digest()[:8]


def stored(body):
    return "{DES3}" + base64.b64encode(encrypt(HOST_IV, body)).decode()


print("host IV       ", HOST_IV.hex())
print("stored secret ", stored(b"RANDOM!!" + b"a shared secret"))
print("short body    ", stored(b"7 bytes"))
print("message       ", encrypt(b"12345678", b"attack at dawn").hex())
print("key, SHA-1    ", hashlib.sha1(HOST_KEY).hexdigest())
print("key, MD5      ", hashlib.md5(HOST_KEY).hexdigest())
