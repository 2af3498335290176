#!/usr/bin/env python3
"""A small master server and a set of fake hosts on 127.0.0.1, for the host
list program test (a test tool; no master server comes with the program).

    fake_master.py MASTER_PORT PORT_FILE [UPDATE_DIR]

Listens for the program's master links on MASTER_PORT. A registration (kind
2) is accepted and kept as the registered host's link. A host list request
(kind 0) is answered with 40 hosts in pages of 16, 16 and 8, each page after
its own request: the registered host first, then 39 fake hosts on ports of
this script (most answer the name and ping probes; one claims 49 connections,
one refuses with a text, one never answers). A join by host name (kind 1)
announces the guest to the registered host with a ticket and gives the guest
that host's address and the ticket. A user search (kind 4) names the
registered host whose registering user is the one searched for. PORT_FILE receives "ready" once every
socket listens. Every event is printed, one line each.

With UPDATE_DIR, a host list request that asks for updates (byte 65 set) is
answered with an update instead: the files of UPDATE_DIR one record at a
time, then two mirrors ("Broken mirror" answers 404, "Near mirror" serves
the files), and an HTTP server on 127.0.0.1 serves /near/ and /main/ from
UPDATE_DIR; PORT_FILE then also holds "http PORT".
"""

import http.server
import os
import socket
import struct
import sys
import threading

master_port = int(sys.argv[1])
port_file = sys.argv[2]
update_dir = sys.argv[3] if len(sys.argv) > 3 else None
http_port = [0]
lock = threading.Lock()
registered = {}  # name -> (link, ip, port)
registered_by = {}  # registering user, lower case -> host name


def log(text):
    with lock:
        print(text, flush=True)


def read_frame(s):
    head = s.recv(1)
    if not head:
        return None
    n = head[0]
    data = b""
    while len(data) < n:
        more = s.recv(n - len(data))
        if not more:
            return None
        data += more
    return data


def send_frame(s, data):
    s.sendall(bytes([len(data)]) + data)


def text(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


# Fake hosts: (name, connections, maximum, flags, behaviour).
fake_hosts = []
for i in range(36):
    fake_hosts.append(("^%dFake host %02d" % (i % 8, i + 1), i % 9, 12, [0, 0x1, 0x80, 0x201][i % 4], "ok"))
fake_hosts.append(("Crowded host", 49, 48, 0, "corrupt"))
fake_hosts.append(("Refusing host", 1, 8, 0, "refuse"))
fake_hosts.append(("Silent host", 1, 8, 0, "silent"))
track_codes = [b"HY1\0", b"HY2R", b"SO1\0", b"XX3\0"]


held = []  # the silent host's links, kept open without a word


# Allowed cars of the fake hosts: all, the motorbike alone, three cars.
car_masks = [0xFFFFF, 0x80, 0x103]


def serve_fake_host(listener, index):
    name, conns, most, flags, how = fake_hosts[index]
    while True:
        s, _ = listener.accept()
        if how == "silent":
            held.append(s)
            log("fake host %d stays silent" % index)
            continue
        try:
            if how == "refuse":
                read_frame(s)
                send_frame(s, b"Wrong version".ljust(32, b"\0"))
                log("fake host %d refused" % index)
                continue
            request = read_frame(s)
            if not request or len(request) != 12 or request[5] != 1:
                continue
            send_frame(s, bytes([conns, most]) + struct.pack("<H", flags) +
                       name.encode("latin-1")[:31].ljust(32, b"\0"))
            log("fake host %d named" % index)
            request = read_frame(s)
            if not request or request[5] != 2:
                log("fake host %d: no ping request" % index)
                continue
            code = track_codes[index % len(track_codes)]
            cars = car_masks[index % len(car_masks)]
            send_frame(s, code + bytes([ord("Z"), 19, 0, 0]) + struct.pack("<I", cars))
            log("fake host %d pinged" % index)
        except OSError:
            pass
        finally:
            s.close()


def list_page(total, users, hosts):
    b = struct.pack("<HBB", total, users, 0)
    b += bytes([h[0] for h in hosts] + [0] * (16 - len(hosts)))
    b += b"".join(struct.pack("<I", h[1]) for h in hosts) + bytes(4 * (16 - len(hosts)))
    b += b"".join(struct.pack("<H", h[2]) for h in hosts) + bytes(2 * (16 - len(hosts)))
    return b


fake_ports = []


def all_hosts():
    hosts = []
    for name, (link, ip, port) in list(registered.items()):
        hosts.append((0, ip, port))
    for p in fake_ports:
        hosts.append((0, 0x7F000001, p))
    return hosts[:40]


next_ticket = [1000]


def serve_link(s):
    request = read_frame(s)
    if not request or len(request) != 76 or request[:4] != b"TVN\0":
        log("odd first request")
        s.close()
        return
    kind = request[6] & 0x0F
    user = text(request[40:64])
    if kind == 2:
        name = text(request[8:40])
        port = struct.unpack("<H", request[72:74])[0]
        registered[name] = (s, 0x7F000001, port)
        registered_by[user.lower()] = name
        send_frame(s, struct.pack("<I", 0))
        log("registered %s on port %d" % (name, port))
        while True:
            m = read_frame(s)
            if m is None:
                log("host %s left" % name)
                registered.pop(name, None)
                registered_by.pop(user.lower(), None)
                return
            if m == b"\0":  # the keep-alive: the master answers it
                send_frame(s, b"\1")
                log("keep-alive of %s answered" % name)
            elif m[:4] == b"JOK\0":
                log("JOK ticket %d result %d" % struct.unpack("<IH", m[4:10]))
            elif len(m) >= 4 and m[3] == 0 and m[:3].isalpha():
                log("from host: %s (%d bytes)" % (m[:3].decode(), len(m)))
            else:
                log("from host: %d bytes" % len(m))
    elif kind == 0 and update_dir and request[65]:
        serve_update(s, user)
    elif kind == 0:
        hosts = all_hosts()
        log("list asked by %s: %d hosts" % (user, len(hosts)))
        at = 0
        while True:
            send_frame(s, list_page(len(hosts), 0, hosts[at:at + 16]))
            at += 16
            if at >= len(hosts):
                break
            again = read_frame(s)
            if not again:
                return
            log("next page asked")
        log("list sent")
    elif kind == 1:
        name = text(request[8:40])
        log("join asked by %s for %s" % (user, name))
        found = None
        for key, value in registered.items():
            if key.lower() == name.lower():
                found = value
        if not found:
            send_frame(s, b"Host not found on master server".ljust(32, b"\0"))
            return
        link, ip, port = found
        ticket = next_ticket[0]
        next_ticket[0] += 1
        send_frame(link, user.encode("latin-1")[:23].ljust(24, b"\0") +
                   struct.pack("<IHH", ticket, 0x1234, 0x5678))
        send_frame(s, struct.pack("<HHIIHHI", 0, port, ip, ticket, 0x1234, 0x5678, 0))
        log("ticket %d for %s" % (ticket, user))
    elif kind == 4:
        wanted = text(request[8:40])
        host = registered_by.get(wanted.lower())
        log("user %s searched by %s: %s" % (wanted, user, host or "not found"))
        if host:
            send_frame(s, host.encode("latin-1")[:31].ljust(40, b"\0"))
        else:
            send_frame(s, b"User is not online".ljust(32, b"\0"))
    elif kind == 5:
        serve_room(s, user)
    else:
        log("kind %d not served" % kind)


room_names = {11: "Roomy", 12: "Chatty", 77: "Racy"}


def host_users():
    """Who is on a host: race length code 5, no qualifying, one page with
    Roomy in car row 0 after 6 laps and Racy without a car."""
    users = struct.pack("<IBBH", 11, 0, 6, 0) + struct.pack("<IBBH", 77, 20, 0, 0)
    return bytes([9, 5, 0, 0]) + users.ljust(24 * 8, b"\0")


def serve_room(s, user):
    """The meeting room: its users (two fake ones and this user, id 99), a
    greeting line, the list of hosts in pages, names on request, and every
    chat line of this user sent back as the room's line."""
    room_names[99] = user
    hosts = all_hosts()
    send_frame(s, bytes(4) + struct.pack("<3I", 11, 12, 99) + bytes(4 * 29))
    log("room entered by %s" % user)
    send_frame(s, list_page(len(hosts), 3, hosts[0:16]))
    at = 16
    send_frame(s, struct.pack("<I", 11) + b"Hello from the room".ljust(24, b"\0"))
    while True:
        m = read_frame(s)
        if m is None:
            log("room left by %s" % user)
            return
        if len(m) == 76:
            send_frame(s, list_page(len(hosts), 3, hosts[at:at + 16]))
            at += 16
            log("next page asked")
        elif len(m) == 8 and m[0] == 1:
            uid = struct.unpack("<I", m[4:8])[0]
            name = room_names.get(uid, "")
            send_frame(s, bytes([7, 0, 0, 0]) + struct.pack("<I", uid) +
                       name.encode("latin-1")[:23].ljust(24, b"\0"))
        elif len(m) in (28, 68, 100):
            line = text(m[4:])
            log("room chat from %s: %s" % (user, line))
            send_frame(s, struct.pack("<I", 99) + m[4:])
        elif len(m) == 8 and m[0] == 5:
            log("room: %s makes its way to a host" % user)
        elif len(m) == 8 and m[0] == 8:
            port, ip = struct.unpack("<HI", m[2:8])
            log("room: host users asked for port %d" % port)
            send_frame(s, host_users())
        elif len(m) == 4 and m[0] == 11:
            pass
        else:
            log("room: %d bytes" % len(m))


def make_crc_table():
    table = []
    for i in range(256):
        c = i << 24
        for _ in range(8):
            c = ((c << 1) ^ 0x04C11DB7) if c & 0x80000000 else c << 1
            c &= 0xFFFFFFFF
        table.append(c)
    return table


crc_table = make_crc_table()


def program_crc(data):
    """The program's CRC-32 of a block (its own variant of the sum)."""
    head = data[:4].ljust(4, b"\0")
    r = ~int.from_bytes(head, "big") & 0xFFFFFFFF
    for b in data[4:]:
        r = crc_table[r >> 24] ^ (((r << 8) & 0xFFFFFFFF) | b)
    return ~r & 0xFFFFFFFF


def serve_update(s, user):
    names = sorted(n for n in os.listdir(update_dir) if os.path.isfile(os.path.join(update_dir, n)))
    log("update offered to %s: %d files" % (user, len(names)))
    for i, name in enumerate(names):
        with open(os.path.join(update_dir, name), "rb") as f:
            data = f.read()
        rec = bytearray(136)
        rec[0:4] = b"AUI\0"
        rec[9] = len(names) if i == 0 else 0
        rec[10] = 2
        rec[80:80 + len(name)] = name.encode("latin-1")
        rec[120:128] = b"TVNFILE\0"
        rec[128:136] = struct.pack("<II", len(data), program_crc(data))
        send_frame(s, bytes(rec))
        again = read_frame(s)
        log("update: %r" % again)
        if not again:
            return
    mirrors = [("broken", "Broken mirror", "Nowhere"), ("near", "Near mirror", "Loopback")]
    for path, description, location in mirrors:
        rec = bytearray(144)
        rec[0:4] = b"MIR\0"
        prefix = ("127.0.0.1:%d/%s/" % (http_port[0], path)).encode()
        rec[4:4 + len(prefix)] = prefix
        rec[84:84 + len(description)] = description.encode()
        rec[124:124 + len(location)] = location.encode()
        send_frame(s, bytes(rec))
        again = read_frame(s)
        log("update: %r" % again)
        if not again:
            return


class UpdateFiles(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        name = parts[-1]
        path = os.path.join(update_dir, name)
        if parts[0] not in ("near", "main") or len(parts) != 2 or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            log("http: %s not found" % self.path)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        log("http: %s sent" % self.path)

    def log_message(self, *args):
        pass


def main():
    for i in range(len(fake_hosts)):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        fake_ports.append(listener.getsockname()[1])
        threading.Thread(target=serve_fake_host, args=(listener, i), daemon=True).start()
    master = socket.socket()
    master.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    master.bind(("127.0.0.1", master_port))
    master.listen(8)
    if update_dir:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), UpdateFiles)
        http_port[0] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_file, "w") as f:
        if update_dir:
            f.write("http %d\n" % http_port[0])
        f.write("ready\n")
    log("master listening on %d" % master_port)
    while True:
        s, _ = master.accept()
        threading.Thread(target=serve_link, args=(s,), daemon=True).start()


main()
