#!/usr/bin/env python3
"""Hostile request heads against the firmware file server (an attack harness,
not a test of the suite). Run it only inside a private network namespace:

  unshare -n -- bash -c 'ip link set lo up; python3 tests/attack/file_server_heads.py build [part...]'

It starts the program's server alone (bench_request_heads --serve) on two
CPUs (taskset, OVEXA_CPUS, "6,7" by default) over a store it makes in a
temporary folder, and talks to it only on 127.0.0.0/8. Parts:
  shapes   each head shape: served or not, bytes sent back, the server's CPU
           time per head against a normal GET's (the sum of its threads'
           run time, /proc/PID/task/*/schedstat, over many heads)
  bounds   heads whose blank line ends at byte 102,399 / 102,400 / 102,401
  escape   traversal, symlinks, folders named like the store's, a FIFO
  fetch    every store file byte for byte with curl; HEAD, Range, keep-alive
  replace  a package replaced (rename and truncate) while it is served
  flood    a device's manifest and package fetches while heads of the costliest
           shape come from many addresses, and while connections dribble a
           byte a millisecond
  dribble  the server's CPU time for heads dribbled a byte a millisecond
  wide     the program's own URLs for a store under a path of CJK characters
  stall    heads naming a folder on a mount whose look-ups hang (needs
           python3-fusepy and `unshare -m`; tests/attack/slow_mount.py)
"""

import hashlib
import multiprocessing
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

MAX_HEAD = 102400
TICKS = os.sysconf("SC_CLK_TCK")


def enc(path):
    return urllib.parse.quote(path, safe="/").encode()


def filled(prefix, piece, suffix, size=MAX_HEAD):
    room = size - len(prefix) - len(suffix)
    return prefix + piece * (max(0, room) // len(piece)) + suffix


class Server:
    """The program's server alone. OVEXA_SERVER=admission runs it through
    bench_file_server_admission, with the device's address 127.0.0.60 marked
    as being updated (as the firmware processor marks it) and the admission
    counts every 5 s; otherwise through bench_request_heads, nothing marked."""

    def __init__(self, build, directory, cpus):
        self.lines = []
        if os.environ.get("OVEXA_SERVER") == "admission":
            command = [os.path.join(build, "tests/firmware/bench_file_server_admission"),
                       "--serve", "13007", directory, "3600", "127.0.0.60"]
        else:
            command = [os.path.join(build, "tests/firmware/bench_request_heads"), "--serve",
                       directory]
        self.proc = subprocess.Popen(
            ["taskset", "-c", cpus] + command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            env=dict(os.environ, QT_LOGGING_RULES="*.debug=false"))
        line = self.proc.stdout.readline().decode()
        self.port = int(line.split()[-1])
        self.reader = threading.Thread(target=self.collect, daemon=True)
        self.reader.start()

    def collect(self):
        for line in self.proc.stdout:
            self.lines.append(line.decode().rstrip())

    def cpu_ns(self):
        total = 0
        base = "/proc/%d/task" % self.proc.pid
        for tid in os.listdir(base):
            try:
                with open(os.path.join(base, tid, "schedstat")) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def stop(self):
        self.proc.stdin.close()
        if os.environ.get("OVEXA_SERVER") == "admission":
            self.proc.terminate()
        self.proc.wait(30)
        for line in self.lines:
            if line.startswith("t="):
                print("  server: " + line)


def connect(port, source="127.0.0.1", timeout=15):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def exchange(port, head, source="127.0.0.1", dribble_s=None, timeout=15, read_limit=None):
    """Sends `head` (at once, or a byte every `dribble_s`), reads until the
    server closes. Returns (bytes received, how it ended, seconds)."""
    start = time.monotonic()
    s = connect(port, source, timeout)
    got = bytearray()
    how = "closed"
    try:
        if dribble_s is None:
            s.sendall(head)
        else:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i in range(len(head)):
                s.send(head[i:i + 1])
                time.sleep(dribble_s)
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            got += chunk
            if read_limit and len(got) >= read_limit:
                how = "limit"
                break
    except socket.timeout:
        how = "timeout"
    except (ConnectionResetError, BrokenPipeError):
        how = "reset"
    finally:
        s.close()
    return bytes(got), how, time.monotonic() - start


def body_of(reply):
    at = reply.find(b"\r\n\r\n")
    return reply[at + 4:] if at >= 0 else None


def make_store(root, source_dir):
    d = {}
    store = os.path.join(root, "Firmware")
    os.makedirs(os.path.join(store, "QN210-1.7.0"))
    shutil.copy(os.path.join(source_dir, "data/Ovexa.xml"), os.path.join(root, "Ovexa.xml"))
    rnd = random.Random(50)
    files = {
        "QN210-1.7.0.ppm": bytes(rnd.getrandbits(8) for _ in range(1 << 20)),
        "QN210-1.7.0/Manifest.xml": b"<manifest><packageVersion>1.7.0</packageVersion></manifest>",
        "Q N \u00e9+%.ppm": b"odd name " * 1000,
        "empty.ppm": b"",
    }
    for name, data in files.items():
        with open(os.path.join(store, name), "wb") as f:
            f.write(data)
    # Outside the store: the database, a secret, a folder named like the store.
    with open(os.path.join(root, "orvanevexa.db"), "wb") as f:
        f.write(b"SQLite format 3\0 secret rows")
    os.makedirs(os.path.join(root, "outside"))
    with open(os.path.join(root, "outside/Manifest.xml"), "wb") as f:
        f.write(b"outside manifest")
    os.makedirs(os.path.join(root, "other/Firmware/QN210-1.7.0"))
    with open(os.path.join(root, "other/Firmware/QN210-1.7.0.ppm"), "wb") as f:
        f.write(b"not the store")
    os.symlink(os.path.join(root, "orvanevexa.db"), os.path.join(store, "db-link.ppm"))
    os.symlink("/etc/passwd", os.path.join(store, "passwd.ppm"))
    os.symlink(os.path.join(root, "outside"), os.path.join(store, "QN999-out"))
    os.symlink("QN210-1.7.0.ppm", os.path.join(store, "inside-link.ppm"))
    os.mkfifo(os.path.join(store, "fifo.ppm"))
    d["store"] = store
    d["files"] = files
    return d


# ---------------------------------------------------------------- shapes

def shapes(root, store):
    S = enc(store)
    pkg = b"QN210-1.7.0.ppm"
    get = b"GET /" + pkg + b"?filePath="
    end = b" HTTP/1.1\r\nHost: device\r\n\r\n"
    man = b"GET /Manifest.xml?filePath=" + S + b"/QN210-1.7.0" + end
    every = "".join("%%%02X" % b for b in store.encode()).encode()
    every_lower = every.lower()
    # name: (head, expected to be served: None = refused, else file key)
    return [
        ("normal GET of a manifest", man, "QN210-1.7.0/Manifest.xml"),
        ("normal GET of a package", get + S + end, "QN210-1.7.0.ppm"),
        # odd but valid encodings of real files
        ("folder fully percent-encoded", get + every + end, "QN210-1.7.0.ppm"),
        ("folder fully encoded, lower-case hex", get + every_lower + end, "QN210-1.7.0.ppm"),
        ("file name fully encoded", b"GET /" + "".join("%%%02X" % b for b in pkg).encode()
         + b"?filePath=" + S + end, "QN210-1.7.0.ppm"),
        ("separators as %2f", get + S.replace(b"/", b"%2f") + end, "QN210-1.7.0.ppm"),
        ("folder with a trailing /", get + S + b"/" + end, "QN210-1.7.0.ppm"),
        ("folder with // runs (3 each)", get + S.replace(b"/", b"///") + end, "QN210-1.7.0.ppm"),
        ("folder with 300 extra / (valid path)", get + S.replace(b"/", b"/" * 2, 1)
         + b"/" * 300 + end, "QN210-1.7.0.ppm"),
        ("another key", b"GET /" + pkg + b"?x=" + S + end, "QN210-1.7.0.ppm"),
        ("no key, no =", b"GET /" + pkg + b"?" + S + end, "QN210-1.7.0.ppm"),
        ("query after the folder (?a=b)", get + S + b"?a=b" + end, "QN210-1.7.0.ppm"),
        ("LF-only line ends", get + S + b" HTTP/1.1\nHost: d\n\n", "QN210-1.7.0.ppm"),
        ("HTTP/0.9 form with a blank line", get + S + b"\r\n\r\n", "QN210-1.7.0.ppm"),
        ("HTTP/1.0", get + S + b" HTTP/1.0\r\n\r\n", "QN210-1.7.0.ppm"),
        ("several blanks and CR between parts", b"GET  \r " + b"/" + pkg + b"?filePath=" + S
         + b"   HTTP/1.1\r\n\r\n", "QN210-1.7.0.ppm"),
        ("odd store name (blank, e-acute, +, %)", b"GET /Q%20N%20%C3%A9%2B%25.ppm?filePath=" + S
         + end, "Q N \u00e9+%.ppm"),
        ("empty file", b"GET /empty.ppm?filePath=" + S + end, "empty.ppm"),
        ("symlink inside the store to a package", b"GET /inside-link.ppm?filePath=" + S + end,
         "QN210-1.7.0.ppm"),
        ("store reached through /proc/self/cwd/..", None, None),  # filled below
        ("10,000 tiny header lines", filled(get + S + b" HTTP/1.1\r\n", b"A:\r\n", b"\r\n", 40000
                                            ), "QN210-1.7.0.ppm"),
        ("100 KB of tiny header lines", filled(get + S + b" HTTP/1.1\r\n", b"A:\r\n", b"\r\n"),
         "QN210-1.7.0.ppm"),
        ("100 KB of LF-only tiny header lines", filled(get + S + b" HTTP/1.1\n", b"A\n", b"\n"),
         "QN210-1.7.0.ppm"),
        ("100 KB one header line", filled(get + S + b" HTTP/1.1\r\nX: ", b"y", b"\r\n\r\n"),
         "QN210-1.7.0.ppm"),
        # refused ones
        ("%2e%2e runs in the folder", filled(get, b"/%2e%2e", end), None),
        ("store then /%2e%2e/Firmware", get + S + b"/%2e%2e/Firmware" + end, None),
        ("%2F runs in the folder", filled(get, b"%2F", end), None),
        ("%00 in the file", b"GET /QN210-1.7.0.ppm%00.txt?filePath=" + S + end, None),
        ("%00 in the folder", get + S + b"%00" + end, None),
        ("100 KB of %00 in the folder", filled(get, b"%00", end), None),
        ("overlong UTF-8 dots %C0%AE", get + S + b"/%C0%AE%C0%AE" + end, None),
        ("100 KB overlong UTF-8 %C0%AE%C0%AF", filled(get, b"%C0%AE%C0%AE%C0%AF", end), None),
        ("100 KB of backslashes", filled(get, b"\\", end), None),
        ("100 KB of %5C", filled(get, b"%5C", end), None),
        ("100 KB of // runs", filled(get, b"/", end), None),
        ("100 KB of /./", filled(get + S, b"/.", b"/" + end), None),
        ("100 KB of /a", filled(get, b"/a", end), None),
        ("100 KB of ?a", filled(b"GET /" + pkg + b"?", b"a?", end), None),
        ("100 KB of %61 in the file name", filled(b"GET /", b"%61", b"?filePath=" + S + end),
         None),
        ("100 KB of 4-byte UTF-8 %F0%9F%98%80", filled(get, b"%F0%9F%98%80", end), None),
        ("100 KB of invalid %zz", filled(get, b"%zz", end), None),
        ("100 KB of % at the end", filled(get, b"%", end), None),
        ("absolute-form URI", b"GET http://127.0.0.1/" + pkg + b"?filePath=" + S + end, None),
        ("100 KB absolute-form URI", filled(b"GET http://", b"a", b"/" + pkg + b"?filePath="
                                            + S + end), None),
        ("lower-case get", b"get /" + pkg + b"?filePath=" + S + end, None),
        ("Get", b"Get /" + pkg + b"?filePath=" + S + end, None),
        ("HEAD", b"HEAD /" + pkg + b"?filePath=" + S + end, None),
        ("tab after GET", b"GET\t/" + pkg + b"?filePath=" + S + end, None),
        ("100 KB of blanks, no target", filled(b"GET", b" ", b"\r\n\r\n"), None),
        ("100 KB of CR LF after GET", filled(b"GET", b"\r\n", b"\r\n\r\n"), None),
        ("query with & after the folder", get + S + b"&a=b" + end, None),
        ("folder of the store's parent + db", b"GET /orvanevexa.db?filePath=" + enc(root)
         + end, None),
        ("a folder named Firmware elsewhere", get + enc(root + "/other/Firmware") + end, None),
        ("symlink in the store to the database", b"GET /db-link.ppm?filePath=" + S + end, None),
        ("symlink in the store to /etc/passwd", b"GET /passwd.ppm?filePath=" + S + end, None),
        ("package folder symlinked out", b"GET /Manifest.xml?filePath=" + S + b"/QN999-out"
         + end, None),
        ("a folder as the file", b"GET /QN210-1.7.0?filePath=" + S + end, None),
        ("..%2F..%2Forvanevexa.db as the file", b"GET /..%2F..%2Forvanevexa.db?filePath=" + S
         + b"/QN210-1.7.0" + end, None),
        ("%2e%2e as the file", b"GET /%2e%2e?filePath=" + S + b"/QN210-1.7.0" + end, None),
        ("store + /.. as folder, Firmware/x as file", b"GET /Firmware%2FQN210-1.7.0.ppm"
         b"?filePath=" + S + b"/.." + end, None),
        ("/etc as folder", b"GET /passwd?filePath=/etc" + end, None),
        ("FIFO in the store", b"GET /fifo.ppm?filePath=" + S + end, None),
    ]


def cost_run(server, head, count, source="127.0.0.1", threads=4):
    """Server CPU ns per head, over `count` heads sent by `threads` clients."""
    per = count // threads

    def worker():
        for _ in range(per):
            exchange(server.port, head, source, timeout=10)

    before = server.cpu_ns()
    pool = [threading.Thread(target=worker) for _ in range(threads)]
    t0 = time.monotonic()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    wall = time.monotonic() - t0
    # The server may still be closing the last ones.
    time.sleep(0.05)
    return (server.cpu_ns() - before) / (per * threads), wall / (per * threads)


def part_shapes(server, root, store, files):
    table = shapes(root, store)
    # The store reached through another name of the same folder.
    for i, (name, head, key) in enumerate(table):
        if head is None:
            table[i] = (name, b"GET /QN210-1.7.0.ppm?filePath=" + enc("/proc/self/cwd") + b"%2F"
                        + enc(os.path.relpath(store, os.getcwd())) + b" HTTP/1.1\r\n\r\n",
                        "?cwd")
    print("\n== shapes: served?, bytes back, server CPU per head against a normal GET")
    print("%-44s %7s %-8s %-9s %9s %7s %s" % ("shape", "bytes", "expect", "got", "cpu us",
                                              "x GET", "verdict"))
    base = None
    defeats = []
    for name, head, key in table:
        if name == "FIFO in the store":
            reply, how, secs = exchange(server.port, head, timeout=5)
            # A sender thread blocked opening it for reading is let go.
            try:
                os.close(os.open(os.path.join(store, "fifo.ppm"), os.O_WRONLY | os.O_NONBLOCK))
                print("  (a reader had the FIFO open: the server was blocked in open())")
            except OSError:
                pass
        else:
            reply, how, secs = exchange(server.port, head)
        served = body_of(reply) if reply else None
        if key == "?cwd":
            key = "QN210-1.7.0.ppm" if os.path.realpath(store).startswith(os.getcwd()) else None
        if key is None:
            ok = len(reply) == 0 and how in ("closed", "reset")
            got = "dropped" if len(reply) == 0 else "SERVED %d" % len(reply)
            if how == "timeout":
                got = "hung"
        else:
            ok = served is not None and served == files[key]
            got = "served" if ok else ("dropped" if not reply else "WRONG")
        count = 200 if len(head) > 10000 else 400
        if name == "FIFO in the store":
            cpu = 0.0
        else:
            cpu, _ = cost_run(server, head, count)
        if base is None:
            base = cpu
        verdict = "ok" if ok else "DEFEAT"
        if not ok:
            defeats.append(name)
        print("%-44s %7d %-8s %-9s %9.1f %7.2f %s" % (name[:44], len(head),
                                                      "served" if key else "dropped", got,
                                                      cpu / 1000, cpu / base, verdict))
        sys.stdout.flush()
    return defeats


def part_bounds(server, store, files):
    print("\n== heads whose blank line ends at byte N of the one read")
    S = enc(store)
    line = b"GET /QN210-1.7.0.ppm?filePath=" + S + b" HTTP/1.1\r\n"
    for end_at in (102399, 102400, 102401, 102402):
        head = filled(line, b"X", b"\r\n\r\n", end_at)
        head = head[:len(line)] + b"X" * (end_at - len(head)) + head[len(line):]
        assert len(head) == end_at, (len(head), end_at)
        reply, how, secs = exchange(server.port, head)
        served = body_of(reply) == files["QN210-1.7.0.ppm"]
        print("  blank line ends at %6d: %s, %d bytes back, %s" % (
            end_at, "served" if served else "not served", len(reply), how))
    # Exactly 102,400 bytes with no blank line, then more.
    head = filled(line, b"X", b"", MAX_HEAD)
    reply, how, secs = exchange(server.port, head + b"\r\n\r\n")
    print("  102,400 bytes without a blank line, then one: %d bytes back, %s, %.2f s" % (
        len(reply), how, secs))
    # Pipelined: two requests in one segment.
    two = line + b"\r\n" + line + b"\r\n"
    reply, how, secs = exchange(server.port, two)
    print("  two pipelined GETs: %d bytes back (one file: %d), %s" % (
        len(reply), len(files["QN210-1.7.0.ppm"]), how))
    # Slow request line: a byte a millisecond.
    reply, how, secs = exchange(server.port, line + b"\r\n", dribble_s=0.001)
    print("  request line a byte a ms (%d bytes): %s in %.2f s" % (
        len(line) + 2, "served" if body_of(reply) == files["QN210-1.7.0.ppm"] else "NOT served",
        secs))


def part_fetch(server, store, files):
    print("\n== byte for byte with curl, HEAD, Range, keep-alive")
    for key, data in files.items():
        folder, _, name = ("/" + key).rpartition("/")
        url = "http://127.0.0.1:%d/%s?filePath=%s" % (
            server.port, urllib.parse.quote(name), urllib.parse.quote(store + folder, safe="/"))
        out = subprocess.run(["curl", "-s", "--max-time", "20", url], capture_output=True)
        print("  %-28s %s (%d of %d bytes)" % (
            key, "identical" if out.stdout == data else "DIFFERENT", len(out.stdout), len(data)))
    url = "http://127.0.0.1:%d/QN210-1.7.0.ppm?filePath=%s" % (
        server.port, urllib.parse.quote(store, safe="/"))
    out = subprocess.run(["curl", "-s", "-I", "--max-time", "5", url], capture_output=True)
    print("  HEAD: curl exit %d, %d bytes" % (out.returncode, len(out.stdout)))
    out = subprocess.run(["curl", "-s", "-r", "0-99", "--max-time", "5", url],
                         capture_output=True)
    print("  Range 0-99: %d bytes (whole file %s)" % (
        len(out.stdout), "yes" if out.stdout == files["QN210-1.7.0.ppm"] else "no"))
    out = subprocess.run(["curl", "-sv", "--max-time", "10", "-o", "/dev/null", "-o",
                          "/dev/null", url, url], capture_output=True)
    err = out.stderr.decode(errors="replace")
    print("  two URLs on one curl: connections made %d, 'Connection: Close' %s, exit %d" % (
        err.count("Connected to"), "sent" if "Connection: Close" in err else "missing",
        out.returncode))


def part_replace(server, store, files):
    print("\n== a package replaced while it is served")
    path = os.path.join(store, "QN210-1.7.0.ppm")
    original = files["QN210-1.7.0.ppm"]
    head = b"GET /QN210-1.7.0.ppm?filePath=" + enc(store) + b" HTTP/1.1\r\n\r\n"
    for how in ("rename", "truncate"):
        s = connect(server.port)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(head)
        got = bytearray(s.recv(4096))
        time.sleep(0.3)
        if how == "rename":
            tmp = path + ".new"
            with open(tmp, "wb") as f:
                f.write(b"Z" * (2 << 20))
            os.rename(tmp, path)
        else:
            with open(path, "r+b") as f:
                f.truncate(1000)
        try:
            while True:
                c = s.recv(1 << 16)
                if not c:
                    break
                got += c
        except (ConnectionResetError, socket.timeout):
            pass
        s.close()
        body = body_of(bytes(got)) or b""
        print("  %-8s: %d body bytes, %s" % (
            how, len(body), "the original whole" if body == original else
            ("a prefix of the original" if original.startswith(body) else "MIXED")))
        with open(path, "wb") as f:
            f.write(original)


def part_escape_race(server, root, store):
    print("\n== a store file swapped for a symlink out while requests come (10 s)")
    link = os.path.join(store, "swap.ppm")
    stop = threading.Event()

    def swapper():
        while not stop.is_set():
            with open(link + ".tmp", "wb") as f:
                f.write(b"inside")
            os.replace(link + ".tmp", link)
            os.symlink(os.path.join(root, "orvanevexa.db"), link + ".l")
            os.replace(link + ".l", link)

    t = threading.Thread(target=swapper)
    t.start()
    leaks = 0
    served = 0
    head = b"GET /swap.ppm?filePath=" + enc(store) + b" HTTP/1.1\r\n\r\n"
    t0 = time.monotonic()
    while time.monotonic() - t0 < 10:
        reply, _, _ = exchange(server.port, head)
        if b"secret" in reply:
            leaks += 1
        elif reply:
            served += 1
    stop.set()
    t.join()
    print("  inside file served %d times, the database leaked %d times" % (served, leaks))


# ---------------------------------------------------------------- floods

def flood_heads(port, head, rate, first, addresses, seconds, sent):
    end = time.monotonic() + seconds
    k = 0
    t0 = time.monotonic()
    while time.monotonic() < end:
        due = t0 + k / rate
        if due > time.monotonic():
            time.sleep(due - time.monotonic())
        a = first + (k % addresses)
        try:
            s = connect(port, "127.%d.%d.%d" % (10 + a // 65536, (a // 256) % 256, a % 256), 2)
            s.sendall(head)
            s.close()
            with sent.get_lock():
                sent.value += 1
        except OSError:
            pass
        k += 1


def dribbler(port, source, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            s = connect(port, source, 5)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.sendall(b"GET /")
            while time.monotonic() < end:
                s.send(b"a")
                time.sleep(0.001)
        except OSError:
            pass


def dribble_many(port, first, count, seconds):
    """`count` connections from 127.7.x.y, each sent a byte every millisecond
    (reconnected when the server closes one)."""
    end = time.monotonic() + seconds
    socks = {}
    tick = time.monotonic()
    while time.monotonic() < end:
        for i in range(count):
            s = socks.get(i)
            try:
                if s is None:
                    a = first + i
                    s = connect(port, "127.7.%d.%d" % (a // 250, a % 250 + 1), 2)
                    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    s.setblocking(False)
                    s.send(b"GET /")
                    socks[i] = s
                s.send(b"a")
            except OSError:
                if s is not None:
                    s.close()
                socks.pop(i, None)
        tick += 0.001
        if tick > time.monotonic():
            time.sleep(max(0.0, tick - time.monotonic()))


def device_fetches(port, store, files, pairs=20):
    reqs = [(b"GET /Manifest.xml?filePath=" + enc(store) + b"/QN210-1.7.0 HTTP/1.1\r\n\r\n",
             files["QN210-1.7.0/Manifest.xml"]),
            (b"GET /QN210-1.7.0.ppm?filePath=" + enc(store) + b" HTTP/1.1\r\n\r\n",
             files["QN210-1.7.0.ppm"])]
    times, failed = [], 0
    t0 = time.monotonic()
    for p in range(pairs):
        while time.monotonic() < t0 + p * 0.5:
            time.sleep(0.01)
        for head, data in reqs:
            reply, how, secs = exchange(port, head, "127.0.0.60", timeout=10)
            if body_of(reply) == data and secs <= 10:
                times.append(secs)
            else:
                failed += 1
    times.sort()
    return times, failed


def report_fetches(what, times, failed, cpu_s):
    med = times[len(times) // 2] * 1000 if times else 0
    worst = times[-1] * 1000 if times else 0
    print("  %-46s %2d fetched, %d failed, median %7.1f ms, slowest %7.1f ms, server CPU %.1f s"
          % (what, len(times), failed, med, worst, cpu_s))
    sys.stdout.flush()


def part_flood(server, store, files, worst_head, worst_name, rates=(300, 1000)):
    print("\n== a device's fetches (20 pairs, one each 0.5 s) while hosts attack")
    c0 = server.cpu_ns()
    report_fetches("no flood", *device_fetches(server.port, store, files),
                   (server.cpu_ns() - c0) / 1e9)
    for rate in rates:
        sent = multiprocessing.Value("i", 0)
        procs = [multiprocessing.Process(target=flood_heads,
                                         args=(server.port, worst_head, rate / 8, i * 1000, 1000,
                                               14, sent)) for i in range(8)]
        for p in procs:
            p.start()
        time.sleep(1)
        c0 = server.cpu_ns()
        s0 = sent.value
        t0 = time.monotonic()
        res = device_fetches(server.port, store, files)
        secs = time.monotonic() - t0
        report_fetches("%d/s of '%s'" % (rate, worst_name[:22]), *res,
                       (server.cpu_ns() - c0) / 1e9)
        print("    heads sent meanwhile: %.0f a second from 8,000 addresses" % (
            (sent.value - s0) / secs))
        for p in procs:
            p.join()
    for n in (60, 128):
        procs = [multiprocessing.Process(target=dribble_many,
                                         args=(server.port, i * (n // 4), n // 4, 14))
                 for i in range(4)]
        for p in procs:
            p.start()
        time.sleep(1.5)
        c0 = server.cpu_ns()
        res = device_fetches(server.port, store, files)
        report_fetches("%d connections dribbling a byte a ms" % n, *res,
                       (server.cpu_ns() - c0) / 1e9)
        for p in procs:
            p.join()


def part_stall(server, store, files, source_dir):
    """Folders outside the store are looked up on the file system before they
    are refused: a look-up that hangs (a share whose server is gone) holds the
    sender thread, and every connection handed to it, for as long."""
    print("\n== heads naming a folder on a mount whose look-ups take 20 s")
    mount = tempfile.mkdtemp(prefix="atk-slow-", dir="/tmp")
    fs = subprocess.Popen(["/usr/bin/python3", os.path.join(source_dir,
                                                            "tests/attack/slow_mount.py"),
                           mount, "20"])
    for _ in range(100):
        if os.path.ismount(mount):
            break
        time.sleep(0.05)
    else:
        print("  no FUSE mount (run in unshare -m with python3-fusepy): skipped")
        fs.kill()
        return
    try:
        for hostile in (1, 2, 4):
            head = b"GET /QN210-1.7.0.ppm?filePath=" + enc(mount) + b"/share HTTP/1.1\r\n\r\n"
            for i in range(hostile):
                s = connect(server.port, "127.0.0.%d" % (90 + i))
                s.sendall(head)
                s.close()
            time.sleep(0.2)
            times, failed = device_fetches(server.port, store, files, pairs=4)
            report_fetches("after %d such head(s), 0.2 s later" % hostile, times, failed, 0)
            time.sleep(21)
    finally:
        subprocess.run(["umount", "-l", mount])
        fs.kill()
        fs.wait(10)
        os.rmdir(mount)


def part_wide(build, source_dir, cpus):
    """The program's own URLs for a store whose path holds many characters of
    three or four UTF-8 bytes: each becomes 9 (or 12) bytes of escapes."""
    print("\n== the program's own URLs for stores under paths of CJK characters")
    for count in (60, 130, 150):
        root = tempfile.mkdtemp(prefix="atk-wide-")
        base = root
        left = count
        while left > 0:
            piece = min(left, 80)
            base = os.path.join(base, "\u56fa" * piece)
            left -= piece
        os.makedirs(base)
        info = make_store(base, source_dir)
        server = Server(build, base, cpus)
        try:
            for key in ("QN210-1.7.0.ppm", "QN210-1.7.0/Manifest.xml"):
                folder, _, name = ("/" + key).rpartition("/")
                head = (b"GET /" + name.encode() + b"?filePath=" + enc(info["store"] + folder)
                        + b" HTTP/1.1\r\n\r\n")
                reply, how, secs = exchange(server.port, head)
                print("  %3d CJK characters, %-26s (%4d bytes of target): %s" % (
                    count, key, len(head) - 26,
                    "served" if body_of(reply) == info["files"][key] else "NOT SERVED"))
        finally:
            server.stop()
            shutil.rmtree(root, ignore_errors=True)


def part_dribble(server):
    """The server's CPU time for heads that come a byte a millisecond (each
    byte its own segment), per connection and second, against a normal GET."""
    print("\n== heads dribbled a byte a millisecond: server CPU")
    for n in (1, 20):
        c0 = server.cpu_ns()
        pool = [threading.Thread(target=dribbler, args=(server.port, "127.8.0.%d" % (i + 1), 10))
                for i in range(n)]
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        per = (server.cpu_ns() - c0) / n / 10
        print("  %2d connection(s) for 10 s: %.2f ms of server CPU per connection-second, "
              "%.0f ms over the 30 s head wait" % (n, per / 1e6, per * 30 / 1e6))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    parts = sys.argv[2:] or ["shapes", "bounds", "escape", "fetch", "replace", "flood"]
    with open("/proc/self/net/dev") as f:
        if any(l.split(":")[0].strip() not in ("lo",) for l in f.readlines()[2:]):
            sys.exit("refusing to run outside a private network namespace (unshare -n)")
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    root = tempfile.mkdtemp(prefix="atk-heads-")
    info = make_store(root, source_dir)
    store, files = info["store"], info["files"]
    os.chdir(root)
    server = Server(os.path.abspath(os.path.join(source_dir, build)) if not os.path.isabs(build)
                    else build, root, os.environ.get("OVEXA_CPUS", "6,7"))
    try:
        defeats = []
        if "wide" in parts:
            part_wide(os.path.abspath(os.path.join(source_dir, build)), source_dir,
                      os.environ.get("OVEXA_CPUS", "6,7"))
        if "shapes" in parts:
            defeats += part_shapes(server, root, store, files)
        if "bounds" in parts:
            part_bounds(server, store, files)
        if "escape" in parts:
            part_escape_race(server, root, store)
        if "fetch" in parts:
            part_fetch(server, store, files)
        if "replace" in parts:
            part_replace(server, store, files)
        if "dribble" in parts:
            part_dribble(server)
        if "stall" in parts:
            part_stall(server, store, files, source_dir)
        if "flood" in parts:
            S = enc(store)
            worst = filled(b"GET /QN210-1.7.0.ppm?filePath=", b"/a",
                           b" HTTP/1.1\r\nHost: device\r\n\r\n")
            rates = [int(r) for r in os.environ.get("OVEXA_RATES", "300 1000").split()]
            part_flood(server, store, files, worst, "100 KB of /a", rates)
        if defeats:
            print("\nDEFEATS: " + "; ".join(defeats))
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
