"""A small OAuth 2.0 authorization server for tests: it issues access tokens as JWTs signed with a test key
(HS256), which Dovecot's oauth2 passdb validates locally.

    issuer = Issuer()
    token = issuer.token("alice")                 # valid for five minutes, scope "mail"
    issuer.token("alice", lifetime=-60)           # already expired
    issuer.write_dovecot_keys(folder)             # the key where local_validation_key_dict looks for it
"""
import base64
import hashlib
import hmac
import json
import os
import secrets
import time

SCOPE = "mail"
ISSUER = "https://issuer.varnok.test"


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


class Issuer:
    def __init__(self, key=None):
        self.key = key or secrets.token_bytes(32)

    def token(self, user, lifetime=300, scope=SCOPE):
        now = int(time.time())
        header = _b64url(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
        claims = {"iss": ISSUER, "sub": user, "iat": now, "nbf": now - 5, "exp": now + lifetime, "scope": scope,
                  "jti": secrets.token_hex(8)}
        payload = _b64url(json.dumps(claims).encode())
        signature = _b64url(hmac.new(self.key, f"{header}.{payload}".encode(), hashlib.sha256).digest())
        return f"{header}.{payload}.{signature}"

    def write_dovecot_keys(self, folder):
        """Dovecot looks a key up as <folder>/<azp, "default">/<alg>/<kid, "default">, an HMAC key in base64."""
        path = os.path.join(folder, "default", "HS256")
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "default"), "w") as f:
            f.write(base64.b64encode(self.key).decode("ascii"))
        for root, dirs, files in os.walk(folder):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)
