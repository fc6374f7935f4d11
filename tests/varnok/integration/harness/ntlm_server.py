"""The server side of an NTLM login (NTLMv2 responses checked against the password), for the fake EWS
endpoint. Python's hashlib has no MD4 once OpenSSL's legacy provider is off, so MD4 is written out here."""
import base64
import hmac
import os
import struct

NEGOTIATE, CHALLENGE, AUTHENTICATE = 1, 2, 3
SIGNATURE = b"NTLMSSP\x00"
# Unicode, request target, NTLM, always sign, domain target, extended session security, target info, 128, 56.
CHALLENGE_FLAGS = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | 0x00800000 | \
    0x20000000 | 0x80000000
DOMAIN = "FAKEEWS"


def _rol(value, shift):
    value &= 0xFFFFFFFF
    return ((value << shift) | (value >> (32 - shift))) & 0xFFFFFFFF


def md4(data):
    message = bytearray(data) + b"\x80"
    while len(message) % 64 != 56:
        message.append(0)
    message += struct.pack("<Q", (8 * len(data)) & 0xFFFFFFFFFFFFFFFF)
    rounds = [
        (lambda x, y, z: (x & y) | (~x & z), 0, list(range(16)), (3, 7, 11, 19)),
        (lambda x, y, z: (x & y) | (x & z) | (y & z), 0x5A827999,
         [0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15], (3, 5, 9, 13)),
        (lambda x, y, z: x ^ y ^ z, 0x6ED9EBA1, [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15], (3, 9, 11, 15)),
    ]
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for offset in range(0, len(message), 64):
        words = struct.unpack("<16I", message[offset:offset + 64])
        v = list(state)
        for function, constant, order, shifts in rounds:
            for step, k in enumerate(order):
                target = (0, 3, 2, 1)[step % 4]
                x, y, z = v[(target + 1) % 4], v[(target + 2) % 4], v[(target + 3) % 4]
                v[target] = _rol(v[target] + function(x, y, z) + words[k] + constant, shifts[step % 4])
        state = [(a + b) & 0xFFFFFFFF for a, b in zip(state, v)]
    return struct.pack("<4I", *state)


def _field(message, at):
    length, _, offset = struct.unpack_from("<HHI", message, at)
    if offset + length > len(message):
        raise ValueError("field beyond the message")
    return message[offset:offset + length]


def _message(token, kind):
    message = base64.b64decode(token, validate=True)
    if message[:8] != SIGNATURE or struct.unpack_from("<I", message, 8)[0] != kind:
        raise ValueError("not an NTLM message of the expected kind")
    return message


class NtlmLogin:
    """One login on one connection: negotiate -> challenge -> authenticate."""

    def __init__(self, user, password):
        self.user, self.password = user, password
        self.challenge = None
        self.user_seen = None

    def challenge_for(self, token):
        """The CHALLENGE token answering a NEGOTIATE token."""
        _message(token, NEGOTIATE)
        self.challenge = os.urandom(8)
        target = DOMAIN.encode("utf-16-le")
        info = struct.pack("<HH", 2, len(target)) + target + struct.pack("<HH", 0, 0)
        header_size = 48
        message = SIGNATURE + struct.pack("<I", CHALLENGE) + struct.pack("<HHI", len(target), len(target), header_size)
        message += struct.pack("<I", CHALLENGE_FLAGS) + self.challenge + b"\x00" * 8
        message += struct.pack("<HHI", len(info), len(info), header_size + len(target))
        return base64.b64encode(message + target + info).decode()

    def accepts(self, token):
        """Whether an AUTHENTICATE token proves the password (NTLMv2)."""
        if self.challenge is None:
            return False
        try:
            message = _message(token, AUTHENTICATE)
            nt_response = _field(message, 20)
            domain = _field(message, 28).decode("utf-16-le")
            user = _field(message, 36).decode("utf-16-le")
        except (ValueError, struct.error, UnicodeDecodeError):
            return False
        self.user_seen = user
        if user.lower() != self.user.lower() or len(nt_response) <= 16:
            return False
        key = hmac.new(md4(self.password.encode("utf-16-le")), (user.upper() + domain).encode("utf-16-le"),
                       "md5").digest()
        proof = hmac.new(key, self.challenge + nt_response[16:], "md5").digest()
        return hmac.compare_digest(proof, nt_response[:16])
