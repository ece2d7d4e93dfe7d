#!/usr/bin/env python3
"""The lobby's side for browsers, run as a program on loopback: its files
over HTTP (types, gzip, 404, paths out of the folder), two WebSocket pages
that meet by a room code and pass signalling both ways while hostile pages
are refused and cut, the STUN and TURN servers each page is handed with
credentials the TURN server can check, the native side's answer for a browser's code and the
other way round, bad switches, and a clean stop.

    lobby_web.py LOBBY LOBBY_PROBE
"""
import base64
import gzip
import hashlib
import hmac
import json
import http.client
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20  # seconds, a backstop for every wait; the work is bounded by counts
LOBBY, PROBE = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Page:
    """A WebSocket client with the handshake written by hand, so that the
    Origin is whatever the test says."""

    def __init__(self, port, origin=None, path="/lobby", forwarded=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        origin = origin or "http://127.0.0.1:%d" % port
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\nOrigin: %s\r\n"
                           "Sec-WebSocket-Protocol: hollowdrawn-lobby\r\n%s\r\n"
                           % (path, port, key, origin,
                              "" if forwarded is None else "X-Forwarded-For: %s\r\n" % forwarded)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            head += chunk
        self.accepted = head.startswith(b"HTTP/1.1 101")
        self.rest = head.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in head else b""
        self.ices = []  # the ICE messages heard, with what came next

    def send(self, payload, opcode=1):
        payload = payload.encode() if isinstance(payload, str) else payload
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _take(self, n):
        while len(self.rest) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.rest += chunk
        data, self.rest = self.rest[:n], self.rest[n:]
        return data

    def recv(self):
        """The next message but ICE (kept in ices with the one after it): text, or bytes for a binary
        one; 'CLOSED' once the lobby closed the connection."""
        text = self._recv()
        while isinstance(text, str) and text.startswith("ICE "):
            after = self._recv()
            self.ices.append((text, after))
            text = after
        return text

    def _recv(self):
        try:
            b0, b1 = self._take(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8))[0]
            payload = self._take(n)
        except (EOFError, ConnectionError):
            return "CLOSED"
        if b0 & 0x0F == 8:
            return "CLOSED"
        return payload if b0 & 0x0F == 2 else payload.decode()

    def ask(self, text):
        self.send(text)
        return self.recv()

    def close(self):
        self.sock.close()


def admitted_page(port, **how):
    """A page let in, once the lobby has seen the pages closed before it go (it counts connections)."""
    for _ in range(TIMEOUT * 10):
        page = Page(port, **how)
        if page.accepted:
            return page
        page.close()
        time.sleep(0.1)
    return page


def get(port, path, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    conn.request("GET", path, headers=headers or {})
    r = conn.getresponse()
    body = r.read()
    conn.close()
    return r.status, r.getheader("Content-Type"), r.getheader("Content-Encoding"), body


def make_site(top):
    site = os.path.join(top, "site")
    os.makedirs(os.path.join(site, "sub"))
    files = {
        "index.html": b"<!doctype html><title>page</title>" + b"<p>hello</p>" * 500,
        "index.js": b"var frames = 0;\n" * 500,
        "index.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 20,
        "index.data": b"packed assets " * 500,
        "sub/keys.txt": b"120 W down\n",
    }
    for name, data in files.items():
        with open(os.path.join(site, name), "wb") as f:
            f.write(data)
    with open(os.path.join(top, "secret.txt"), "w") as f:
        f.write("not for the web\n")
    os.symlink(os.path.join(top, "secret.txt"), os.path.join(site, "link_out.txt"))
    return site, files


def check_files(port, files):
    types = [("/", "text/html", "index.html"), ("/index.js", "application/javascript", "index.js"),
             ("/index.wasm", "application/wasm", "index.wasm"),
             ("/index.data", "application/octet-stream", "index.data"),
             ("/sub/keys.txt?x=1", "text/plain", "sub/keys.txt")]
    for path, kind, name in types:
        status, ctype, encoding, body = get(port, path)
        check(status == 200 and ctype.startswith(kind) and encoding is None and body == files[name],
              "GET %s: 200, %s, the file as it is" % (path, kind))
        status, ctype, encoding, body = get(port, path, {"Accept-Encoding": "deflate, gzip"})
        same = (gzip.decompress(body) if encoding == "gzip" else body) == files[name]
        wanted = "gzip" if len(files[name]) > 100 else None
        check(status == 200 and ctype.startswith(kind) and encoding == wanted and same,
              "GET %s with gzip accepted: %s" % (path, wanted or "as it is (too small to gain)"))
    # HEAD says what GET would send, and the connection goes on to the next request.
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    heads = []
    for encoding in ["identity", "gzip"]:
        conn.request("HEAD", "/index.js", headers={"Accept-Encoding": encoding})
        r = conn.getresponse()
        r.read()
        heads.append((r.status, r.getheader("Content-Length"), r.getheader("Content-Encoding")))
    conn.request("GET", "/index.js")
    r = conn.getresponse()
    body = r.read()
    conn.close()
    gzipped_size = str(len(get(port, "/index.js", {"Accept-Encoding": "gzip"})[3]))
    check(heads == [(200, str(len(files["index.js"])), None), (200, gzipped_size, "gzip")] and body == files["index.js"],
          "HEAD gives GET's headers without a body, then a GET on the same connection: %s" % heads)
    for path in ["/missing.js", "/../secret.txt", "/%2e%2e/secret.txt", "/sub/..%2f..%2fsecret.txt",
                 "/link_out.txt", "/sub/%2e%2e/%2e%2e/secret.txt", "//etc/passwd", "/.%2e/secret.txt"]:
        status, _, _, body = get(port, path)
        check(status == 404 and b"not for the web" not in body, "GET %s: 404" % path)


def check_meeting_and_hostiles(port, lobby_port, top):
    host, guest = Page(port), Page(port)
    check(host.accepted and guest.accepted, "two pages of the lobby's own site are let in")
    room = host.ask("OPEN")
    code = room[5:]
    check(room.startswith("ROOM ") and len(code) == 6, "OPEN gives a room code: %s" % room)
    check(guest.ask("JOIN " + code) == "PEER" and host.recv() == "PEER", "JOIN by that code: both hear PEER")
    offer = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=candidate:1 1 udp 2122260223 10.0.0.2 50000 typ host\r\n"

    def signalling_goes_both_ways(when):
        host.send("SIGNAL " + offer)
        guest.send("SIGNAL answer " + when)
        check(guest.recv() == "SIGNAL " + offer and host.recv() == "SIGNAL answer " + when,
              "signalling passes both ways, unchanged (%s)" % when)

    signalling_goes_both_ways("at first")

    # A native game that gives the code of a browsers' match is told it is taken.
    probe = subprocess.run([PROBE, "--lobby", "127.0.0.1:%d" % lobby_port, "--join", code],
                           capture_output=True, text=True, timeout=60)
    check(probe.returncode == 1 and "already has its opponent" in probe.stderr,
          "a native game joining a browsers' match is refused: " + probe.stderr.strip().splitlines()[-1])

    hostiles = [
        ("a page of another site", {"origin": "http://evil.example"}, None, None),
        ("a page with no Origin it can name", {"origin": "null"}, None, None),
        ("another path", {"path": "/other"}, None, None),
        ("an oversized message", {}, "SIGNAL " + "x" * 5000, "REFUSED too-big"),
        ("malformed bytes", {}, b"\xff\xfe\x00JOIN", "REFUSED malformed"),
        ("a binary message", {}, (b"OPEN", 2), "REFUSED malformed"),
        ("a lowercase verb", {}, "open", "REFUSED malformed"),
        ("a code of the wrong alphabet", {}, "JOIN 0OI1AA", "REFUSED malformed"),
    ]
    friend = Page(port, origin="http://friend.example:8000")
    check(friend.accepted, "a page of a site given with --web-origin is let in")
    friend.close()
    for what, how, send, answer in hostiles:
        page = Page(port, **how)
        if answer is None:
            check(not page.accepted, "refused at the handshake: " + what)
        else:
            payload, opcode = send if isinstance(send, tuple) else (send, 1)
            page.send(payload, opcode)
            check(page.recv() == answer and page.recv() == "CLOSED", "%s: %s, then cut" % (what, answer))
        page.close()

    flooder = Page(port)
    answers = [flooder.ask("OPEN") for _ in range(40)]
    rooms = sum(a.startswith("ROOM ") for a in answers)
    check(rooms <= 16 and answers[-1] == "REFUSED too-often",
          "a flood of 40 room requests: %d rooms, then refused as too often" % rooms)
    check(flooder.ask("SIGNAL hello") == "REFUSED alone", "signalling with nobody in the room is refused")
    flooder.close()
    crowd = []
    while len(crowd) < 64:
        page = Page(port)
        crowd.append(page)
        if not page.accepted:
            break
    check(not crowd[-1].accepted and len(crowd) <= 33, "connections from one address are capped (%d let in)"
          % (len(crowd) - 1))
    for page in crowd:
        page.close()

    signalling_goes_both_ways("after the hostile pages")
    third = admitted_page(port)
    check(third.ask("JOIN " + code) == "REFUSED taken", "a third page finds the room taken")
    check(third.ask("JOIN 222222") == "REFUSED no-such-room", "a code nobody has: no such room")
    third.close()
    guest.send("LEAVE")
    check(host.recv() == "LEFT", "the guest leaves: the host hears LEFT")
    host.close()
    guest.close()


def bridged_exchange(page, probe, how):
    """The page's side of a match with a lobby_probe game through the lobby's bridge."""
    check(page.recv() == "LINKED", how + ": the lobby connects the page to the game")
    frame = page.recv()
    check(isinstance(frame, bytes) and len(frame) == 5 and frame[0] == 1,
          how + ": the game's unreliable messages reach the page as binary frames on channel 1")
    for i in range(100):
        page.send(b"\x01" + struct.pack("<I", i + 1), 2)
    _, err = probe.communicate(timeout=TIMEOUT * 2)
    check(probe.returncode == 0 and "path=relayed" in err,
          how + ": the game hears the page on a relayed path: " + err.strip().splitlines()[-1])
    said = page.recv()
    while isinstance(said, bytes):
        said = page.recv()
    check(said == "GONE 0", how + ": the page hears the game leave: " + str(said))
    page.send(b"\x00\x01", 2)
    check(page.recv() == "REFUSED malformed", how + ": a frame for the opponent once the bridge is gone is refused")
    page.close()


def check_native_room(port, lobby_port, top):
    code_file = os.path.join(top, "code")
    probe = subprocess.Popen([PROBE, "--lobby", "127.0.0.1:%d" % lobby_port, "--host", "--code-file", code_file,
                              "--seconds", "2"], stderr=subprocess.PIPE, text=True)
    try:
        for _ in range(TIMEOUT * 10):
            if os.path.exists(code_file) and os.path.getsize(code_file) > 0:
                break
            time.sleep(0.1)
        code = open(code_file).read().strip()
        page = Page(port)
        check(page.ask("JOIN " + code) == "BRIDGE", "a page joining a native game's code %s is bridged" % code)
        bridged_exchange(page, probe, "a page joins a game")
    finally:
        probe.kill()
        probe.wait()
    page = Page(port)
    code = page.ask("OPEN")[5:]
    probe = subprocess.Popen([PROBE, "--lobby", "127.0.0.1:%d" % lobby_port, "--join", code, "--seconds", "2"],
                             stderr=subprocess.PIPE, text=True)
    try:
        check(page.recv() == "BRIDGE", "a native game joining a page's room %s is bridged" % code)
        bridged_exchange(page, probe, "a game joins a page")
    finally:
        probe.kill()
        probe.wait()


TURN_SECRET = "a shared secret for the test"
ICE_SERVERS = ["stun:203.0.113.7:3478", "turn:203.0.113.7:3478?transport=udp"]


def check_ice(text, code, what):
    """An ICE message: the STUN server as it is, the TURN server with a username for this room that
    expires hours from now and a password that is HMAC-SHA1 of the secret."""
    ok = text.startswith("ICE ")
    servers = json.loads(text[4:]) if ok else []
    urls = [s.get("urls") for s in servers]
    stun, turn = (servers + [{}, {}])[:2]
    user = turn.get("username", "")
    expiry, _, room = user.partition(":")
    lifetime = int(expiry) - time.time() if expiry.isdigit() else 0
    signed = base64.b64encode(hmac.new(TURN_SECRET.encode(), user.encode(), hashlib.sha1).digest()).decode()
    check(ok and urls == ICE_SERVERS and set(stun) == {"urls"} and room == code and 3600 < lifetime < 24 * 3600
          and turn.get("credential") == signed,
          "%s: the ICE servers, with TURN credentials for room %s good for %.1f h" % (what, code, lifetime / 3600))


def check_ice_servers(port):
    host, guest = admitted_page(port), admitted_page(port)
    room = host.ask("OPEN")
    code = room[5:]
    check(room.startswith("ROOM ") and [after for _, after in host.ices] == [room],
          "the host hears its ICE servers once, right before its code: " + room)
    check_ice(host.ices[0][0] if host.ices else "", code, "the host")
    check(guest.ask("JOIN " + code) == "PEER" and host.recv() == "PEER" and len(host.ices) == 1
          and [after for _, after in guest.ices] == ["PEER"], "the guest hears them once, right before PEER")
    check_ice(guest.ices[0][0] if guest.ices else "", code, "the guest")
    host.close()
    guest.close()


def check_bad_switches(site, top):
    secret = os.path.join(top, "turn.secret")
    with open(secret, "w") as f:
        f.write(TURN_SECRET + "\n")
    empty = os.path.join(top, "empty.secret")
    with open(empty, "w") as f:
        f.write("\n")
    web, turn = ["--web", site], ["--ice-server", "turn:203.0.113.7"]
    cases = [web + turn + ["--turn-secret-file", os.path.join(top, "missing")], web + turn + ["--turn-secret-file", empty],
             web + turn + ["--turn-secret-file", site], web + turn, web + ["--turn-secret-file", secret],
             ["--ice-server", "stun:203.0.113.7"], web + ["--ice-server", "http://203.0.113.7"],
             web + ["--ice-server", "stun:"], web + ["--ice-server", "stun:a b"], web + ["--ice-server", 'stun:a"b'],
             web + ["--ice-server", "stun:" + "a" * 300], web + ["--ice-server", "stun:a"] * 9, ["--web", "/nonexistent/folder"], ["--web", site, "--http-port", "0"], ["--web", site, "--http-port", "x"],
             ["--http-port", "8081"], ["--web-origin", "https://example.org"],
             ["--web", site, "--web-origin", "ftp://example.org"], ["--web", site, "--web-origin", "https://a/b"],
             ["--web-proxy", "127.0.0.1"], web + ["--web-proxy", "proxy.example"], web + ["--web-proxy", "0.0.0.0"]]
    for args in cases:
        r = subprocess.run([LOBBY] + args, capture_output=True, text=True, timeout=TIMEOUT)
        check(r.returncode == 2 and r.stderr.count("\n") == 1 and r.stdout == "" and TURN_SECRET not in r.stderr,
              "%s: one line, exit code 2 (%s)" % (" ".join(args)[:160], r.stderr.strip()))


def start_lobby(top, site, extra):
    """A lobby serving SITE, once it says so: (process, HTTP port, UDP port, log)."""
    port, lobby_port, relay_port = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM), 0
    while relay_port in (0, lobby_port):
        relay_port = free_port(socket.SOCK_DGRAM)
    log = open(os.path.join(top, "lobby%d.log" % port), "w+")
    lobby = subprocess.Popen([LOBBY, "--web", site, "--http-port", str(port), "--port", str(lobby_port),
                              "--relay-ports", "%d-%d" % (relay_port, relay_port)] + extra, stderr=log)
    ready = "hollowdrawn-lobby: serving %s on %d\n" % (site, port)
    for _ in range(TIMEOUT * 10):
        log.seek(0)
        if ready in log.read() or lobby.poll() is not None:
            break
        time.sleep(0.1)
    log.seek(0)
    check(ready in log.read(), "the lobby says it is serving the folder (%s)" % " ".join(extra)[:60])
    return lobby, port, lobby_port, log


# Behind a reverse proxy every page comes from its address: the limits count
# the address it adds last to X-Forwarded-For, never one a client wrote.
def check_proxy(top, site):
    lobby, port, _, log = start_lobby(top, site, ["--web-proxy", "127.0.0.1"])
    try:
        crowd = [Page(port, forwarded="198.51.100.1") for _ in range(32)]
        check(all(p.accepted for p in crowd), "32 pages from one address behind the proxy are let in")
        cases = [("198.51.100.1", False), ("203.0.113.5, 198.51.100.1", False), ("198.51.100.1, 198.51.100.2", True),
                 ("198.51.100.3", True)]
        for forwarded, admitted in cases:
            page = Page(port, forwarded=forwarded)
            check(page.accepted == admitted, "X-Forwarded-For %s: %s" % (forwarded, "let in" if admitted else "capped"))
            crowd.append(page)
        for page in crowd:
            page.close()
    finally:
        lobby.send_signal(signal.SIGTERM)
        lobby.wait(timeout=TIMEOUT)
        log.close()


def check_port_in_use(site):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        r = subprocess.run([LOBBY, "--web", site, "--http-port", str(taken.getsockname()[1]), "--port",
                            str(free_port(socket.SOCK_DGRAM))], capture_output=True, text=True, timeout=TIMEOUT)
    check(r.returncode == 1 and r.stderr.count("\n") == 1 and "in use" in r.stderr,
          "a TCP port in use: one line, exit code 1 (%s)" % r.stderr.strip())


def main():
    top = tempfile.mkdtemp(prefix="lobby_web.")
    lobby = None
    try:
        site, files = make_site(top)
        check_bad_switches(site, top)
        check_port_in_use(site)
        check_proxy(top, site)
        lobby, port, lobby_port, log = start_lobby(
            top, site, ["--web-origin", "http://Friend.example:8000/", "--ice-server", ICE_SERVERS[0], "--ice-server",
                        ICE_SERVERS[1], "--turn-secret-file", os.path.join(top, "turn.secret")])
        check_files(port, files)
        # First, while this address may still open rooms: the flood below uses its allowance up.
        check_native_room(port, lobby_port, top)
        check_ice_servers(port)
        check_meeting_and_hostiles(port, lobby_port, top)
        lobby.send_signal(signal.SIGTERM)
        check(lobby.wait(timeout=TIMEOUT) == 0, "SIGTERM: exit code 0")
        log.seek(0)
        text = log.read()
        check("a page from http://evil.example at 127.0.0.1" in text and "asks too often" in text,
              "refusals are logged")
        check(TURN_SECRET not in text, "the TURN secret is not in the log")
        if failures:
            print(text)
    finally:
        if lobby is not None and lobby.poll() is None:
            lobby.kill()
            lobby.wait()
        shutil.rmtree(top, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
