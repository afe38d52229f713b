#!/usr/bin/python3
"""Prints the expected bytes of the cipher, token and password-message tests.

Needs python3-pycryptodome, and shares no code with the library.
"""
import base64
import struct

from Cryptodome.Cipher import ARC2, ARC4, DES3
from Cryptodome.Hash import HMAC, MD5, SHA1
from Cryptodome.Util.Padding import pad

MESSAGE = b"The quick brown fox"


def counting(first, size):
    return bytes(range(first, first + size))


def show(name, value):
    print(f"{name}: {value.hex() if isinstance(value, bytes) else value}")


def tea(key, data):
    k = list(struct.unpack(">4I", key))
    out = b""
    for y, z in struct.iter_unpack(">2I", data + bytes(-len(data) % 8)):
        total = 0
        for _ in range(32):
            total += 0x9E3779B9
            y = (y + (((z << 4) + k[0]) ^ (z + total) ^ ((z >> 5) + k[1]))) % 2**32
            z = (z + (((y << 4) + k[2]) ^ (y + total) ^ ((y >> 5) + k[3]))) % 2**32
        k[0], k[2] = y, z
        out += struct.pack(">2I", y, z)
    return out


def rc2(key, bits, iv, data, padded=True):
    cipher = ARC2.new(key, ARC2.MODE_CBC, iv=iv, effective_keylen=bits)
    return cipher.encrypt(pad(data, 8) if padded else data)


def string_cipher(key, data, padded=True):
    return base64.b64encode(rc2(key, 128, key[:8], data, padded)).decode()


def hmac_form(key, text, padded=True):
    return string_cipher(key, HMAC.new(key, text, SHA1).digest() + text, padded)


def session_ciphers():
    material, iv = counting(1, 48), counting(0xA0, 8)
    show("TEA", tea(material[:16], MESSAGE))
    for bits in (56, 112, 128):
        show(f"RC2, {bits} bits", rc2(material[:24], bits, iv, MESSAGE))
    for last_block in (b"tes\5\5\5\4\5", b"tes\4\5\5\5\5", b"tes....\0", b"\x09" * 8):
        show("RC2, bad padding", rc2(material[:24], 128, iv, b"eight by" + last_block, padded=False))
    for side, start, bits in (("agent", 0, 128), ("server", 24, 128), ("agent", 0, 56)):
        stream = ARC4.new(material[start : start + bits // 8])
        for turn in ("first", "second"):
            show(f"RC4, {side}, {bits} bits, {turn}", stream.encrypt(SHA1.new(iv + MESSAGE).digest() + MESSAGE))


def toolkit():
    key, iv = counting(1, 24), counting(0xA0, 8)
    show("toolkit RC2", rc2(key, 192, iv, MESSAGE))
    show("toolkit RC4", ARC4.new(key).encrypt(MESSAGE))
    show("toolkit DES3", DES3.new(key, DES3.MODE_CBC, iv=iv).encrypt(pad(MESSAGE, 8)))
    show("DES3 key with odd parity", DES3.adjust_key_parity(key))
    show("SHA-1 of the key", SHA1.new(key).digest())
    show("MD5 of the key", MD5.new(key).digest())


def string_ciphers():
    key = SHA1.new(b"pass phrase").digest() + bytes(4)
    show("key of the phrase", key)
    state = bytes(20)
    for turn in ("first", "second"):
        state = SHA1.new(MESSAGE + struct.pack("<q", 1_700_000_000) + state).digest()
        show(f"{turn} confounder", state[:8])
    show("plain form", string_cipher(key, state[:8] + MESSAGE))
    show("plain form, empty text", string_cipher(key, state[:8]))
    show("plain form, short of a confounder", string_cipher(key, state[:7]))
    show("HMAC form", hmac_form(key, MESSAGE))
    show("HMAC form, right HMAC but no padding", hmac_form(key, b"abcd", padded=False))
    show("HMAC form, short of an HMAC", string_cipher(key, bytes(19)))
    show("TEA string", tea(MD5.new(b"pass phrase").digest(), MESSAGE))


def tokens():
    text = (
        "4a3=1c07\tVER=401\tSPC3=spec-1\tIDLETIMEOUT=900\tNAME=alice\tLASTACCESSTIME={}\tSRVSESSIONID=id-1\t"
        "SAVEID=NO\tMAXTIMEOUT=7200\tDN=uid=alice,o=example\tAUTHTIME=1699990000\tIPADDRESS=10.0.0.1\t"
    )
    key = b"agent key number 192...."
    show("token", hmac_form(key, text.format(1_699_999_000).encode()))
    show("token, re-issued", hmac_form(key, text.format(1_700_000_000).encode()))
    show("token under an empty slot's key", hmac_form(bytes(24), b"NAME=admin\t"))


def password_message():
    fields = [(3, b"old secret"), (4, b"new secret"), (9, struct.pack(">I", 0x01020304))]
    body = b"".join(struct.pack(">II", field, len(value)) + value for field, value in fields)
    rest = struct.pack(">4I", 1, 1, 32 + len(body), len(fields)) + body
    show("password message", base64.b64encode(MD5.new(rest).digest() + rest).decode())


if __name__ == "__main__":
    session_ciphers()
    toolkit()
    string_ciphers()
    tokens()
    password_message()
