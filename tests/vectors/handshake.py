#!/usr/bin/python3
"""Prints tests/tli/HandshakeVectors.h: whole handshakes, built without any code of the library.

Needs python3-pycryptodome.
"""
import hashlib
import struct

from Cryptodome.Cipher import ARC2, ARC4
from Cryptodome.Util.Padding import pad

SECRET = b"agent secret"
HOST = b"web01.example.com"
API_VERSION = 0x600
PUSHED_SECRET = b"the next secret"
PUSHED_TIME = 0x89ABCDEF
CHECK_MASK = 90
V3_CHECK_BYTE = 165
REQUEST = b"first request"
ANSWER = b"first answer"


def run(first, count):
    return bytes(range(first, first + count))


HELLO_NONCE, REPLY_NONCE, MATERIAL = run(0x10, 8), run(0x20, 16), run(0x30, 48)
IV, CHECK, FILLER = run(0x60, 8), run(0x70, 8), run(0x80, 24)


def rc2(key, iv, bits):
    return lambda plain: ARC2.new(key, ARC2.MODE_CBC, iv=iv, effective_keylen=bits).encrypt(pad(plain, 8))


def rc4(key, check):
    stream = ARC4.new(key)
    return lambda plain: stream.encrypt(hashlib.sha1(check + plain).digest() + plain)


def tea(key):
    def encrypt(plain):
        k = list(struct.unpack(">4I", key))
        out = b""
        for y, z in struct.iter_unpack(">2I", plain + bytes(-len(plain) % 8)):
            for round_number in range(1, 33):
                total = 0x9E3779B9 * round_number
                y = (y + (((z << 4) + k[0]) ^ (z + total) ^ ((z >> 5) + k[1]))) & 0xFFFFFFFF
                z = (z + (((y << 4) + k[2]) ^ (y + total) ^ ((y >> 5) + k[3]))) & 0xFFFFFFFF
            k[0], k[2] = y, z
            out += struct.pack(">2I", y, z)
        return out

    return encrypt


def hide(plain, chain):
    out = b""
    for (block,) in struct.iter_unpack("16s", plain + bytes(-len(plain) % 16)):
        chain = bytes(a ^ b for a, b in zip(block, hashlib.md5(SECRET + chain).digest()))
        out += chain
    return out


def hello(major, minor):
    return hashlib.md5(SECRET + HOST).digest() + bytes([major, minor, len(HOST)]) + HOST


def confirmation(change):
    answer = bytes(byte if i % 2 else change(byte) for i, byte in enumerate(CHECK))
    return struct.pack(">HHI", 5, 4, API_VERSION) + FILLER + answer


def protocol4(sub_version=5, use_rc2=False, short=False, push=False):
    nonce = HELLO_NONCE if sub_version >= 3 else b""
    block = MATERIAL + IV + CHECK + nonce
    if push:
        block += struct.pack(">II", len(PUSHED_SECRET), PUSHED_TIME) + PUSHED_SECRET
    elif sub_version == 5:
        block += bytes(4)
    seal_key = hashlib.sha1(SECRET + REPLY_NONCE).digest() + bytes(4)
    seal = rc2(seal_key, REPLY_NONCE[8:], 128 if sub_version >= 4 else 112)
    reply = bytes([4, 5 | 0x80 * short | 0x40 * use_rc2]) + REPLY_NONCE + seal(block)

    bits = 56 if short else 128
    if use_rc2:
        agent = server = rc2(MATERIAL[:24], IV, bits)
    else:
        agent, server = rc4(MATERIAL[: bits // 8], IV), rc4(MATERIAL[24 : 24 + bits // 8], IV)
    confirmed = agent(confirmation(lambda byte: byte ^ CHECK_MASK))
    return hello(4, sub_version | 0x80 * short) + nonce, reply, confirmed, agent(REQUEST), server(ANSWER)


def protocol3(short=False):
    reply = REPLY_NONCE + hide(MATERIAL[:16] + CHECK, REPLY_NONCE)[:24]
    if short:
        reply += bytes([11]) + MATERIAL[:11]
    cipher = tea(MATERIAL[:16])
    confirmed = cipher(confirmation(lambda byte: V3_CHECK_BYTE))
    return hello(3, 31 if short else 1), reply, confirmed, cipher(REQUEST), cipher(ANSWER)


# Name, the server's flags, whether it pushes, and the messages.
HANDSHAKES = [
    ("kRc4", 0, False, protocol4()),
    ("kRc4Short", 1, False, protocol4(short=True)),
    ("kRc2", 2, False, protocol4(use_rc2=True)),
    ("kRc2Short", 3, False, protocol4(use_rc2=True, short=True)),
    ("kPush", 0, True, protocol4(push=True)),
    ("kSubVersion4", 1, False, protocol4(sub_version=4)),
    ("kSubVersion3", 0, False, protocol4(sub_version=3)),
    ("kSubVersion2", 0, False, protocol4(sub_version=2)),
    ("kProtocol3", 3, False, protocol3()),
    ("kProtocol3Short", 1, False, protocol3(short=True)),
]


def literal(data):
    digits = data.hex()
    return "\n    ".join(f'"{digits[i:i + 96]}"' for i in range(0, len(digits), 96))


def main():
    print("// Printed by tests/vectors/handshake.py.\n#pragma once\n\n#include <cstdint>\n")
    print("namespace qx::test::pinned {\n")
    texts = {"Secret": SECRET, "Host": HOST, "PushedSecret": PUSHED_SECRET, "Request": REQUEST, "Answer": ANSWER}
    for name, text in texts.items():
        print(f'inline constexpr char k{name}[] = "{text.decode()}";')
    numbers = {"ApiVersion": API_VERSION, "PushedTime": PUSHED_TIME, "CheckMask": CHECK_MASK,
               "V3CheckByte": V3_CHECK_BYTE}
    for name, number in numbers.items():
        print(f"inline constexpr std::uint32_t k{name} = 0x{number:X};")
    print("\n// What would be random counts up from these.")
    runs = {"HelloNonce": HELLO_NONCE, "ReplyNonce": REPLY_NONCE, "Material": MATERIAL, "Iv": IV,
            "Check": CHECK, "Filler": FILLER}
    for name, data in runs.items():
        print(f"inline constexpr std::uint8_t k{name}Start = 0x{data[0]:X};")
    print("\nstruct Handshake {\n  const char* name;\n  unsigned char serverFlags;\n  bool pushes;")
    for field in ("hello", "reply", "confirmation", "request", "answer"):
        print(f"  const char* {field};")
    print("};")
    for name, flags, pushes, messages in HANDSHAKES:
        fields = [f'"{name[1:]}"', str(flags), str(pushes).lower()] + [literal(m) for m in messages]
        print(f"\ninline constexpr Handshake {name} = {{\n    " + ",\n    ".join(fields) + ",\n};")
    print("\n}  // namespace qx::test::pinned")


if __name__ == "__main__":
    main()
