"""A fake Exchange Web Services endpoint: HTTPS, Basic authentication, SOAP parsed and checked as
Exchange does, a mailbox in memory, an outbox of sent messages, and fault modes.

Recipients of CreateItem: the MIME content's own To, Cc and Bcc headers, unless the request names
t:ToRecipients or t:CcRecipients, which then take their place; t:BccRecipients always add. A
recipient on the refusal list, or in the reserved .invalid domain, fails the whole CreateItem with
ErrorInvalidRecipients, naming the refused addresses in m:MessageXml; nothing is sent then.

Authentication: Basic, or NTLM (an NTLMv2 login binds its connection, as IIS does), or Bearer (the password is
the access token), as `auth` offers.
echo_credentials: the server refuses every login with a 401 page that quotes the request's headers, as a
careless proxy or a debugging page does; echo_password: it refuses every Basic login with a page that quotes the
password it was sent, written in two parts a moment apart, split after the password's first line end; and
`big_fault` answers each request with a SOAP fault of that many bytes of text.

Standalone:
    /usr/bin/python3 fake_ews.py --port P --cert C --key K --user U --password-file F [--seed MAIL.eml ...]
"""
import argparse
import base64
import datetime
import email
import email.header
import email.policy
import email.utils
import http.server
import itertools
import signal
import socketserver
import ssl
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET

try:
    from harness.ntlm_server import NtlmLogin
except ImportError:  # run as a script from its own folder
    from ntlm_server import NtlmLogin

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
M = "http://schemas.microsoft.com/exchange/services/2006/messages"
T = "http://schemas.microsoft.com/exchange/services/2006/types"
E = "http://schemas.microsoft.com/exchange/services/2006/errors"
PATH = "/EWS/Exchange.asmx"

for _prefix, _uri in (("s", SOAP), ("m", M), ("t", T), ("e", E)):
    ET.register_namespace(_prefix, _uri)


def s(tag):
    return f"{{{SOAP}}}{tag}"


def m(tag):
    return f"{{{M}}}{tag}"


def t(tag):
    return f"{{{T}}}{tag}"


class SoapFault(Exception):
    """Answered as Exchange answers a request it cannot take: HTTP 500 with a SOAP fault."""

    def __init__(self, code, text):
        super().__init__(text)
        self.code = code
        self.text = text


def schema_error(text):
    return SoapFault("ErrorSchemaValidation", f"The request failed schema validation: {text}")


def require(parent, tag, what):
    found = parent.find(tag)
    if found is None:
        raise schema_error(f"missing element {what}")
    return found


def require_attribute(element, name, allowed=None):
    value = element.get(name)
    if value is None:
        raise schema_error(f"missing attribute {name}")
    if allowed is not None and value not in allowed:
        raise schema_error(f"the value '{value}' of attribute {name} is invalid")
    return value


def check_order(parent, order):
    """Children must follow the schema's sequence."""
    positions = [order.index(child.tag) for child in parent if child.tag in order]
    if positions != sorted(positions):
        raise schema_error(f"the element order in {parent.tag} is invalid")


class Item:
    def __init__(self, mime, received):
        self.id = "AAMk" + base64.b64encode(uuid.uuid4().bytes).decode().rstrip("=")
        self.change_key = "CQAAAB" + uuid.uuid4().hex[:8]
        self.mime = mime
        self.received = received
        message = email.message_from_bytes(mime, policy=email.policy.compat32)
        subject = message.get("Subject")
        self.subject = None if subject is None else str(email.header.make_header(email.header.decode_header(subject)))


class Fault:
    """kind: http401, http500, drop (closes mid-response), silent (never answers), soap-error (a response
    message of class Error with code), soap-fault (HTTP 500 with a SOAP fault, as when Exchange is busy),
    flood (a successful response message padded with empty elements, `size` bytes of them)."""

    def __init__(self, kind, operation=None, after=0, code="ErrorInternalServerError", size=0):
        self.kind, self.operation, self.after, self.code, self.size = kind, operation, after, code, size
        self.seen = 0

    def applies(self, operation):
        if self.operation is not None and self.operation != operation:
            return False
        self.seen += 1
        return self.seen > self.after


class FakeEws:
    def __init__(self, cert, key, user, password, port=0, host="127.0.0.1", auth=("Basic",)):
        self.user, self.password = user, password
        self.auth = tuple(auth)
        self.ntlm_logins = 0  # completed NTLM logins, one per connection that logged in
        self.lock = threading.Lock()
        self.mailbox = []
        self.deleted = []
        self.outbox = []      # dicts: mime (bytes), recipients, to, cc, bcc (the explicit lists), disposition
        self.requests = []    # dicts: operation, authorization, body (text)
        self.fetches = []     # (item id, "header" | "body" | "mime") per GetItem
        self.refuse = set()   # addresses answered with ErrorInvalidRecipients
        self.faults = []
        self.max_page = 1000  # Exchange's own cap on a FindItem page
        self.echo_credentials = False
        self.echo_password = False
        self.big_fault = 0
        self._clock = itertools.count()
        self._stop = threading.Event()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert, key)
        self.server = _Server((host, port), _Handler, self, context)
        self.port = self.server.server_address[1]
        self.url = f"https://{host}:{self.port}"
        self._thread = None

    # -- set-up by tests -------------------------------------------------------------------------
    def deliver(self, mime):
        """Puts a message into the inbox, received after every earlier one; returns its item."""
        if isinstance(mime, str):
            mime = mime.encode("utf-8")
        received = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(
            minutes=next(self._clock))
        item = Item(mime, received)
        with self.lock:
            self.mailbox.append(item)
        return item

    def fail(self, kind, operation=None, after=0, code="ErrorInternalServerError", size=0):
        assert kind in ("http401", "http500", "drop", "silent", "soap-error", "soap-fault", "flood"), kind
        self.faults.append(Fault(kind, operation, after, code, size))

    def operations(self):
        return [r["operation"] for r in self.requests]

    # -- life ------------------------------------------------------------------------------------
    def start(self):
        self._thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- the operations --------------------------------------------------------------------------
    def handle(self, operation_element):
        name = operation_element.tag[len(M) + 2:] if operation_element.tag.startswith(f"{{{M}}}") else None
        handler = {"GetFolder": self.get_folder, "FindItem": self.find_item, "GetItem": self.get_item,
                   "DeleteItem": self.delete_item, "CreateItem": self.create_item}.get(name)
        if handler is None:
            raise SoapFault("ErrorInvalidRequest", f"The request is invalid: unknown operation {operation_element.tag}")
        with self.lock:
            return handler(operation_element)

    def get_folder(self, request):
        shape = require(request, m("FolderShape"), "FolderShape")
        require(shape, t("BaseShape"), "BaseShape")
        folder = require(require(request, m("FolderIds"), "FolderIds"), t("DistinguishedFolderId"),
                         "DistinguishedFolderId")
        if folder.get("Id") != "inbox":
            return [error_message("GetFolder", "ErrorFolderNotFound", "The specified folder could not be found.")]
        message = response_message("GetFolder")
        node = ET.SubElement(ET.SubElement(message, m("Folders")), t("Folder"))
        ET.SubElement(node, t("FolderId"), Id="AQMkInbox", ChangeKey="AQAAAA")
        ET.SubElement(node, t("TotalCount")).text = str(len(self.mailbox))
        return [message]

    def find_item(self, request):
        require_attribute(request, "Traversal", {"Shallow", "Deep", "SoftDeleted", "Associated"})
        check_order(request, [m("ItemShape"), m("IndexedPageItemView"), m("SortOrder"), m("ParentFolderIds")])
        shape = require(request, m("ItemShape"), "ItemShape")
        require(shape, t("BaseShape"), "BaseShape")
        wanted = {f.get("FieldURI") for f in shape.iter(t("FieldURI"))}
        view = request.find(m("IndexedPageItemView"))
        parents = require(request, m("ParentFolderIds"), "ParentFolderIds")
        folder = require(parents, t("DistinguishedFolderId"), "DistinguishedFolderId")
        if folder.get("Id") != "inbox":
            return [error_message("FindItem", "ErrorFolderNotFound", "The specified folder could not be found.")]
        # Without a sort order the view shows the newest first, as Outlook does.
        items = sorted(self.mailbox, key=lambda i: i.received, reverse=True)
        order = request.find(f"{m('SortOrder')}/{t('FieldOrder')}")
        if order is not None:
            field = require(order, t("FieldURI"), "FieldURI").get("FieldURI")
            if field != "item:DateTimeReceived":
                raise schema_error(f"the fake sorts only by item:DateTimeReceived, not {field}")
            items.sort(key=lambda i: i.received, reverse=require_attribute(order, "Order",
                                                                          {"Ascending", "Descending"}) == "Descending")
        offset, count = 0, len(items)
        if view is not None:
            offset = int(require_attribute(view, "Offset"))
            count = int(require_attribute(view, "MaxEntriesReturned"))
            if view.get("BasePoint", "Beginning") != "Beginning":
                raise schema_error("the fake pages only from the beginning")
        count = min(count, self.max_page)
        page = items[offset:offset + count]
        message = response_message("FindItem")
        root = ET.SubElement(message, m("RootFolder"), IndexedPagingOffset=str(offset + len(page)),
                             TotalItemsInView=str(len(items)),
                             IncludesLastItemInRange="true" if offset + len(page) >= len(items) else "false")
        listed = ET.SubElement(root, t("Items"))
        for item in page:
            self._item_element(listed, item, wanted, mime=False)
        return [message]

    def get_item(self, request):
        shape = require(request, m("ItemShape"), "ItemShape")
        check_order(shape, [t("BaseShape"), t("IncludeMimeContent"), t("BodyType"), t("AdditionalProperties")])
        base = require(shape, t("BaseShape"), "BaseShape").text
        include_mime = (shape.findtext(t("IncludeMimeContent")) or "false").strip() == "true"
        wanted = {f.get("FieldURI") for f in shape.iter(t("FieldURI"))}
        if base in ("Default", "AllProperties"):
            wanted |= {"item:Subject", "item:Body"}
        ids = self._item_ids(request)
        messages = []
        for item_id in ids:
            item = self._find(item_id)
            if item is None:
                messages.append(error_message("GetItem", "ErrorItemNotFound",
                                              "The specified object was not found in the store."))
                continue
            self.fetches.append((item.id, "mime" if include_mime else ("body" if "item:Body" in wanted else "header")))
            message = response_message("GetItem")
            self._item_element(ET.SubElement(message, m("Items")), item, wanted, mime=include_mime)
            messages.append(message)
        return messages

    def delete_item(self, request):
        require_attribute(request, "DeleteType", {"HardDelete", "SoftDelete", "MoveToDeletedItems"})
        ids = self._item_ids(request)
        messages = []
        for item_id in ids:
            item = self._find(item_id)
            if item is None:
                messages.append(error_message("DeleteItem", "ErrorItemNotFound",
                                              "The specified object was not found in the store."))
                continue
            self.mailbox.remove(item)
            if request.get("DeleteType") == "MoveToDeletedItems":
                self.deleted.append(item)
            messages.append(response_message("DeleteItem"))
        return messages

    def create_item(self, request):
        disposition = require_attribute(request, "MessageDisposition", {"SaveOnly", "SendOnly", "SendAndSaveCopy"})
        items = require(request, m("Items"), "Items")
        messages = []
        for message in items:
            if message.tag != t("Message"):
                raise schema_error(f"the fake creates only messages, not {message.tag}")
            check_order(message, [t("MimeContent"), t("Subject"), t("ToRecipients"), t("CcRecipients"),
                                  t("BccRecipients")])
            mime_element = require(message, t("MimeContent"), "MimeContent")
            try:
                mime = base64.b64decode((mime_element.text or "").strip(), validate=True)
            except ValueError:
                raise schema_error("MimeContent is not base64") from None
            explicit = {kind: [(mb.findtext(t("Name")) or "", require(mb, t("EmailAddress"), "EmailAddress").text or "")
                               for mb in message.findall(f"{t(kind)}/{t('Mailbox')}")]
                        for kind in ("ToRecipients", "CcRecipients", "BccRecipients")}
            for kind in explicit:
                node = message.find(t(kind))
                if node is not None and not explicit[kind]:
                    raise schema_error(f"{kind} is empty")
            parsed = email.message_from_bytes(mime, policy=email.policy.compat32)
            if explicit["ToRecipients"] or explicit["CcRecipients"]:
                named = explicit["ToRecipients"] + explicit["CcRecipients"]
            else:
                named = email.utils.getaddresses(parsed.get_all("To", []) + parsed.get_all("Cc", []) +
                                                 parsed.get_all("Bcc", []))
            recipients = []
            for _, address in named + explicit["BccRecipients"]:
                if address and address.lower() not in (r.lower() for r in recipients):
                    recipients.append(address)
            if disposition == "SaveOnly":
                messages.append(error_message("CreateItem", "ErrorInvalidRequest", "The fake only sends."))
                continue
            refused = [r for r in recipients if r.lower() in self.refuse or r.lower().endswith(".invalid")]
            if refused or not recipients:
                error = error_message("CreateItem", "ErrorInvalidRecipients", "At least one recipient isn't valid.")
                xml = ET.SubElement(error, m("MessageXml"))
                for address in refused:
                    ET.SubElement(xml, t("Value"), Name="InvalidRecipient").text = address
                messages.append(error)
                continue
            self.outbox.append({"mime": mime, "recipients": recipients, "disposition": disposition,
                                "to": [a for _, a in explicit["ToRecipients"]],
                                "cc": [a for _, a in explicit["CcRecipients"]],
                                "bcc": [a for _, a in explicit["BccRecipients"]]})
            response = response_message("CreateItem")
            ET.SubElement(response, m("Items"))
            messages.append(response)
        if not messages:
            raise schema_error("Items is empty")
        return messages

    @staticmethod
    def _item_ids(request):
        ids = [i.get("Id") for i in require(request, m("ItemIds"), "ItemIds").findall(t("ItemId"))]
        if not ids:
            raise schema_error("ItemIds is empty")
        return ids

    def _find(self, item_id):
        return next((i for i in self.mailbox if i.id == item_id), None)

    def _item_element(self, parent, item, wanted, mime):
        node = ET.SubElement(parent, t("Message"))
        if mime:
            ET.SubElement(node, t("MimeContent"), CharacterSet="UTF-8").text = base64.b64encode(item.mime).decode()
        ET.SubElement(node, t("ItemId"), Id=item.id, ChangeKey=item.change_key)
        if "item:Subject" in wanted and item.subject is not None:
            ET.SubElement(node, t("Subject")).text = item.subject
        if "item:Size" in wanted:
            ET.SubElement(node, t("Size")).text = str(len(item.mime))
        if "item:Body" in wanted:
            body = email.message_from_bytes(item.mime, policy=email.policy.default).get_body(("plain", "html"))
            ET.SubElement(node, t("Body"), BodyType="Text").text = "" if body is None else body.get_content()


def response_message(operation, response_class="Success", code="NoError"):
    message = ET.Element(m(f"{operation}ResponseMessage"), ResponseClass=response_class)
    ET.SubElement(message, m("ResponseCode")).text = code
    return message


def error_message(operation, code, text):
    message = ET.Element(m(f"{operation}ResponseMessage"), ResponseClass="Error")
    ET.SubElement(message, m("MessageText")).text = text
    ET.SubElement(message, m("ResponseCode")).text = code
    ET.SubElement(message, m("DescriptiveLinkKey")).text = "0"
    return message


def envelope(body_child):
    root = ET.Element(s("Envelope"))
    header = ET.SubElement(root, s("Header"))
    ET.SubElement(header, t("ServerVersionInfo"), MajorVersion="15", MinorVersion="2", MajorBuildNumber="1544",
                  MinorBuildNumber="4", Version="V2018_01_08")
    ET.SubElement(root, s("Body")).append(body_child)
    return b'<?xml version="1.0" encoding="utf-8"?>' + ET.tostring(root, encoding="utf-8", xml_declaration=False)


def operation_response(operation, messages):
    response = ET.Element(m(f"{operation}Response"))
    listed = ET.SubElement(response, m("ResponseMessages"))
    for message in messages:
        listed.append(message)
    return envelope(response)


def fault_response(fault, detail=None):
    node = ET.Element(s("Fault"))
    ET.SubElement(node, "faultcode").text = f"a:{fault.code}"
    ET.SubElement(node, "faultstring").text = fault.text
    details = ET.SubElement(node, "detail")
    ET.SubElement(details, f"{{{E}}}ResponseCode").text = fault.code
    ET.SubElement(details, f"{{{E}}}Message").text = fault.text if detail is None else detail
    return envelope(node)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, fake, context):
        self.fake, self.context = fake, context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a stalled client stalls nobody else.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that went away is no failure of the server


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Microsoft-IIS/10.0"

    def log_message(self, *args):
        pass

    def _reply(self, status, body=b"", content_type="text/xml; charset=utf-8", extra=(), split=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if split is not None:
            # The reader gets the first part on its own.
            self.wfile.write(body[:split])
            self.wfile.flush()
            time.sleep(0.3)
            body = body[split:]
        self.wfile.write(body)

    def _refuse(self, body=b"", split=None):
        offers = [("WWW-Authenticate", 'Basic realm="127.0.0.1"' if scheme == "Basic" else scheme)
                  for scheme in self.server.fake.auth]
        self._reply(401, body, "text/html", offers, split)

    def _refuse_quoting_the_password(self, password):
        head = b"<html><body><h1>401 - Nicht autorisiert</h1>\r\n<p>Ihr Passwort\r\n"
        quoted = password.encode("utf-8")
        end = quoted.find(b"\n")
        self._refuse(head + quoted + b"\r\nist falsch.</p></body></html>\r\n",
                     split=None if end < 0 else len(head) + end + 1)

    def _refuse_quoting_the_request(self):
        quoted = "".join(f"<tr><td>{name}: {value}</td></tr>\r\n" for name, value in self.headers.items())
        self._refuse(("<html><body><h1>401 - Nicht autorisiert</h1>\r\n<p>Ihre Anfrage:</p><table>\r\n"
                      f"{quoted}</table>{self.headers.get('Authorization', '')}</body></html>\r\n").encode())

    _ntlm = None       # the NTLM login under way on this connection
    _ntlm_done = False

    def _authorize(self):
        """Whether the request may go on; if not, it has been answered."""
        fake = self.server.fake
        scheme, _, token = self.headers.get("Authorization", "").partition(" ")
        scheme = scheme.lower()
        if "NTLM" in fake.auth and self._ntlm_done:
            return True
        if scheme == "basic" and "Basic" in fake.auth:
            if fake.echo_credentials:
                self._refuse_quoting_the_request()
                return False
            try:
                user, _, password = base64.b64decode(token, validate=True).decode("utf-8").partition(":")
            except (ValueError, UnicodeDecodeError):
                user, password = None, None
            if fake.echo_password and password is not None:
                self._refuse_quoting_the_password(password)
                return False
            if user == fake.user and password == fake.password:
                return True
        if scheme == "bearer" and "Bearer" in fake.auth and token == fake.password:
            return True
        if scheme == "ntlm" and "NTLM" in fake.auth:
            try:
                kind = base64.b64decode(token, validate=True)[8]
            except (ValueError, IndexError):
                kind = None
            if kind == 1:
                self._ntlm = NtlmLogin(fake.user, fake.password)
                challenge = self._ntlm.challenge_for(token)
                self._reply(401, b"", "text/plain", [("WWW-Authenticate", f"NTLM {challenge}")])
                return False
            if kind == 3 and fake.echo_credentials:
                self._refuse_quoting_the_request()
                return False
            if kind == 3 and self._ntlm is not None and self._ntlm.accepts(token):
                self._ntlm_done = True
                with fake.lock:
                    fake.ntlm_logins += 1
                return True
        self._refuse()
        return False

    def do_GET(self):
        self._reply(405, b"", "text/plain")

    def do_POST(self):
        fake = self.server.fake
        length = self.headers.get("Content-Length")
        if length is None:
            self._reply(411, b"", "text/plain")
            return
        body = self.rfile.read(int(length))
        if self.path != PATH:
            self._reply(404, b"<html><body>404 Not Found</body></html>", "text/html")
            return
        if not self._authorize():
            return
        try:
            root = ET.fromstring(body)
        except ET.ParseError as e:
            self._record("?", body)
            self._reply(500, fault_response(SoapFault("ErrorSchemaValidation", f"The request is not XML: {e}")))
            return
        operation_element = self._operation(root)
        operation = operation_element.tag.rpartition("}")[2] if operation_element is not None else "?"
        self._record(operation, body)
        for fault in fake.faults:
            if fault.applies(operation):
                self._fault(fault, operation)
                return
        if fake.big_fault:
            text = "Der Server ist überlastet: " + "x" * fake.big_fault
            self._reply(500, fault_response(SoapFault("ErrorServerBusy", text), detail="Busy"))
            return
        try:
            if operation_element is None:
                raise SoapFault("ErrorSchemaValidation", "The request failed schema validation: no SOAP envelope "
                                "with a body in the messages namespace")
            messages = fake.handle(operation_element)
        except SoapFault as fault:
            self._reply(500, fault_response(fault))
            return
        self._reply(200, operation_response(operation, messages))

    @staticmethod
    def _operation(root):
        if root.tag != s("Envelope"):
            return None
        body = root.find(s("Body"))
        if body is None or len(body) != 1:
            return None
        return body[0]

    def _record(self, operation, body):
        with self.server.fake.lock:
            self.server.fake.requests.append({"operation": operation, "body": body.decode("utf-8", "replace"),
                                              "authorization": self.headers.get("Authorization", "")})

    def _fault(self, fault, operation):
        if fault.kind == "http401":
            self._refuse()
        elif fault.kind == "http500":
            self._reply(500, b"<html><body>Internal Server Error</body></html>", "text/html")
        elif fault.kind == "soap-fault":
            self._reply(500, fault_response(SoapFault("ErrorServerBusy", "The server cannot service this request "
                                                                         "right now. Try again later.")))
        elif fault.kind == "flood":
            start, _, end = operation_response(operation, [response_message(operation)]).partition(
                b"</m:ResponseCode>")
            self._reply(200, start + b"</m:ResponseCode>" + b"<a/>" * (fault.size // 4) + end)
        elif fault.kind == "soap-error":
            self._reply(200, operation_response(operation, [error_message(operation, fault.code, "The fake fails.")]))
        elif fault.kind == "drop":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", "4096")
            self.end_headers()
            self.wfile.write(b'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="')
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif fault.kind == "silent":
            self.server.fake._stop.wait()
            self.close_connection = True


def main(argv=None):
    parser = argparse.ArgumentParser(description="A fake Exchange Web Services endpoint over HTTPS.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--seed", action="append", default=[], help="a message file to put into the inbox")
    parser.add_argument("--auth", action="append", choices=["Basic", "NTLM"], help="schemes offered (Basic)")
    args = parser.parse_args(argv)
    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().rstrip("\r\n")
    fake = FakeEws(args.cert, args.key, args.user, password, port=args.port, auth=args.auth or ("Basic",))
    for path in args.seed:
        with open(path, "rb") as f:
            fake.deliver(f.read())
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    fake.start()
    print(f"fake EWS listening on {fake.url}{PATH}", flush=True)
    done.wait()
    fake.stop()
    for sent in fake.outbox:
        print(f"sent to {', '.join(sent['recipients'])}: {len(sent['mime'])} bytes", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
