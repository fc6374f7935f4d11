"""A small OAuth 2.0 authorization server for tests: it issues access tokens as JWTs signed with a test key
(HS256), which Dovecot's oauth2 passdb validates locally.

    issuer = Issuer()
    token = issuer.token("alice")                 # valid for five minutes, scope "mail"
    issuer.token("alice", lifetime=-60)           # already expired
    issuer.write_dovecot_keys(folder)             # the key where local_validation_key_dict looks for it

Over HTTPS (the test CA's certificate) it also runs the device authorization grant (RFC 8628) and the refresh
grant, as an issuer does for a program without a browser:

    with IssuerServer(issuer, pki["cert"], pki["key"]) as server:
        server.device_url, server.token_url         # the endpoints, with client id server.client_id
        code = server.wait_for_code()               # the user code the client was given
        server.approve(code, "alice")               # what the user does at the address shown
        server.grants                               # every token request: grant type and answer
"""
import base64
import hashlib
import hmac
import http.server
import json
import os
import secrets
import socketserver
import ssl
import threading
import time
import urllib.parse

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


DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"


class _Pending:
    def __init__(self, client_id, scope, lifetime):
        self.device_code = secrets.token_urlsafe(24)
        self.user_code = "-".join(secrets.token_hex(2).upper() for _ in range(2))
        self.client_id, self.scope = client_id, scope
        self.expires = time.monotonic() + lifetime
        self.user = None
        self.decision = None  # "approve" or "deny"
        self.polls = []       # monotonic times of the client's polls


class IssuerServer:
    """The issuer's endpoints over TLS. client_secret: when set, every request must carry it (client_secret in
    the form). access_lifetime: seconds an issued access token is valid. slow_down: how many polls are answered
    slow_down before the grant is looked at; flood: bytes of blanks sent as every answer; raw_answer: bytes sent
    as every answer (status 200); token_answer: members that replace (None: remove) those of a token answer.
    Tests read `grants` (dicts: grant, error or "ok", refresh token used) and `pending` (the device grants by
    user code)."""

    def __init__(self, issuer, cert, key, client_id="varnok-test", client_secret=None, access_lifetime=300,
                 code_lifetime=120, interval=1, host="127.0.0.1"):
        """slow_down, expire_after and flood are set by a test before the client asks."""
        self.issuer = issuer
        self.client_id, self.client_secret = client_id, client_secret
        self.access_lifetime, self.code_lifetime, self.interval = access_lifetime, code_lifetime, interval
        self.slow_down = 0
        self.expire_after = None  # seconds after which a device code expires, though expires_in said more
        self.flood = 0          # bytes of an endless-looking answer to every request, when set
        self.raw_answer = None  # bytes sent as the answer to every request, when set
        self.redirect = False   # every request sent on (307) to /elsewhere, which keeps what reaches it
        self.token_answer = {}  # members put over (or, set to None, taken out of) every token answer
        self.elsewhere = []
        self.lock = threading.Lock()
        self.pending = {}       # user code -> _Pending
        self.refresh_tokens = {}  # refresh token -> (user, scope); rotated at every use
        self.grants = []
        self.issued = []        # every access and refresh token handed out
        self.poll_times = []    # monotonic times of the device-code polls
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert, key)
        self.server = _Server((host, 0), _Handler, self, context)
        self.port = self.server.server_address[1]
        self.url = f"https://{host}:{self.port}"
        self.device_url, self.token_url = self.url + "/device", self.url + "/token"
        self.verification_url = self.url + "/activate"

    def start(self):
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # --- what the user does at the address, and what the tests read -------------------------------------
    def wait_for_code(self, timeout=30.0):
        """The user code of the newest device grant, once a client asked for one."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if self.pending:
                    return list(self.pending)[-1]
            time.sleep(0.05)
        raise AssertionError("no client asked for a device code")

    def approve(self, user_code, user, decision="approve"):
        """Signs in as `user` at the verification address and approves (or denies) the code, by a request of
        its own as the user's browser would make."""
        import urllib.request
        body = urllib.parse.urlencode({"user_code": user_code, "user": user, "decision": decision}).encode()
        context = ssl.create_default_context(cafile=os.environ.get("SSL_CERT_FILE"))
        with urllib.request.urlopen(self.verification_url, data=body, context=context, timeout=30) as answer:
            assert answer.status == 200, answer.status

    def revoke_refresh_tokens(self):
        with self.lock:
            self.refresh_tokens.clear()

    def grant_kinds(self):
        with self.lock:
            return [(g["grant"], g["result"]) for g in self.grants]

    # --- the endpoints ----------------------------------------------------------------------------------
    def _issue(self, user, scope):
        access = self.issuer.token(user, lifetime=self.access_lifetime, scope=scope)
        refresh = secrets.token_urlsafe(32)
        self.refresh_tokens[refresh] = (user, scope)
        self.issued += [access, refresh]
        answer = {"access_token": access, "token_type": "Bearer", "expires_in": self.access_lifetime,
                  "refresh_token": refresh, "scope": scope, **self.token_answer}
        return 200, {name: value for name, value in answer.items() if value is not None}

    def _client_ok(self, form):
        if form.get("client_id") != self.client_id:
            return False
        return self.client_secret is None or form.get("client_secret") == self.client_secret

    def handle(self, path, form):
        with self.lock:
            if path == "/device":
                if not self._client_ok(form):
                    return 401, {"error": "invalid_client"}
                grant = _Pending(form["client_id"], form.get("scope", ""),
                                 self.code_lifetime if self.expire_after is None else self.expire_after)
                self.pending[grant.user_code] = grant
                return 200, {"device_code": grant.device_code, "user_code": grant.user_code,
                             "verification_uri": self.verification_url,
                             "verification_uri_complete": f"{self.verification_url}?user_code={grant.user_code}",
                             "expires_in": self.code_lifetime, "interval": self.interval}
            if path == "/activate":
                grant = self.pending.get(form.get("user_code"))
                if grant is None:
                    return 404, {"error": "unknown code"}
                grant.user, grant.decision = form["user"], form.get("decision", "approve")
                return 200, {"ok": True}
            if path != "/token":
                return 404, {"error": "not_found"}
            kind = form.get("grant_type")
            status, answer = self._token(kind, form)
            self.grants.append({"grant": kind, "result": answer.get("error", "ok"),
                                "refresh_token": form.get("refresh_token")})
            return status, answer

    def _token(self, kind, form):
        if not self._client_ok(form):
            return 401, {"error": "invalid_client"}
        if kind == DEVICE_GRANT:
            grant = next((g for g in self.pending.values() if g.device_code == form.get("device_code")), None)
            if grant is None:
                return 400, {"error": "invalid_grant"}
            grant.polls.append(time.monotonic())
            self.poll_times.append(grant.polls[-1])
            if time.monotonic() > grant.expires:
                return 400, {"error": "expired_token"}
            if self.slow_down > 0:
                self.slow_down -= 1
                return 400, {"error": "slow_down"}
            if grant.decision is None:
                return 400, {"error": "authorization_pending"}
            del self.pending[grant.user_code]
            if grant.decision != "approve":
                return 400, {"error": "access_denied", "error_description": "The user denied the request"}
            return self._issue(grant.user, grant.scope)
        if kind == "refresh_token":
            known = self.refresh_tokens.pop(form.get("refresh_token"), None)
            if known is None:
                return 400, {"error": "invalid_grant", "error_description": "Refresh token revoked"}
            return self._issue(*known)
        return 400, {"error": "unsupported_grant_type"}


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, issuer, context):
        self.issuer, self.context = issuer, context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode("utf-8")))
        issuer = self.server.issuer
        if urllib.parse.urlsplit(self.path).path == "/elsewhere":
            issuer.elsewhere.append(form)
        elif issuer.redirect:
            self.send_response(307)
            self.send_header("Location", issuer.url + "/elsewhere")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if issuer.flood:
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(issuer.flood))
            self.end_headers()
            chunk = b" " * 65536
            try:
                for _ in range(issuer.flood // len(chunk)):
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        status, answer = issuer.handle(urllib.parse.urlsplit(self.path).path, form)
        body = json.dumps(answer).encode() if issuer.raw_answer is None else issuer.raw_answer
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
