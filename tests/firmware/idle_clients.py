#!/usr/bin/env python3
"""Clients of the firmware file server that live in a process of their own, so
that the server's process keeps its own descriptor limit.

Usage: idle_clients.py PORT

Reads one command a line from stdin and answers one line on stdout:
  connect COUNT [FROM [KIND TARGET]]
                  opens COUNT connections from the address FROM (127.0.0.1 by
                  default), one after the other; KIND is what each does:
                  silent (the default) sends nothing, half sends a GET of
                  TARGET without the blank line that ends it, reader sends a
                  whole GET of TARGET and then reads nothing;
                  "connected N" (N made, all made so far)
  open            "open N closed I J ...": how many of them the server has not
                  closed, and the numbers (from 0, in the order made) of those
                  it has
  closed          waits until the server has closed every idle connection;
                  "closed N bytes B" (N closed, B bytes the server sent on them)
  keep COUNT FROM KIND TARGET
                  as connect, but each of these connections that the server
                  closes is opened again at once (a pass every 20 ms), from
                  the same address and of the same kind, until "stop";
                  "kept N" (N made by this command)
  churn COUNT FROM KIND AGE RETRY TARGET
                  as keep, but each connection is closed by this end once it
                  is AGE ms old (times the scale) and opened again at once; one
                  that the server closes (or that cannot be made) is opened
                  again RETRY ms later; "kept N"
  scale FACTOR    ages of later churn commands are multiplied by FACTOR (the
                  server's timing scale); "scaled"
  reopened        "reopened N closed C": how many times kept connections
                  were opened again, and how many the server has closed
  stop            stops opening kept connections again and closes them;
                  "stopped"
  send TARGET     opens one more connection and sends a GET of TARGET; "sent"
  receive FILE    reads that connection's answer until the server closes it
                  and writes it to FILE (the rest of the line); "received SIZE"
"""

import resource
import select
import selectors
import socket
import sys
import threading
import time

# The server closes an idle connection at once or after its request wait; a
# test that waits longer than this has failed anyway.
GIVE_UP_SECONDS = 120


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def request_of(kind, target):
    if kind == "silent":
        return b""
    request = b"GET " + target.encode("latin-1") + b" HTTP/1.1\r\nHost: x\r\n"
    if kind == "reader":
        request += b"\r\n"
    return request


def open_one(source, kind, request, port):
    """One connection of KIND from SOURCE, or None when it cannot be made."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if kind == "reader":
        # A small window, so that the file stalls in the server.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(10)
    try:
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(request)
    except OSError:
        s.close()
        return None
    s.setblocking(False)
    return s


class Kept:
    """One connection of a Keeper and how it is opened again."""

    def __init__(self, source, kind, request, age, retry):
        self.socket = None
        self.source = source
        self.kind = kind
        self.request = request
        self.age = age      # seconds; None: kept until the server closes it
        self.retry = retry  # seconds after the server closed it
        self.opened = 0.0
        self.due = 0.0      # when to open it again


class Keeper:
    """Connections opened again whenever the server closes them (or, with an
    age, whenever they reach it)."""

    PASS_SECONDS = 0.02

    def __init__(self, port):
        self.port = port
        self.kept = []
        self.lock = threading.Lock()
        self.running = True
        self.reopened = 0
        self.closed = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, entry):
        entry.socket = open_one(entry.source, entry.kind, entry.request, self.port)
        entry.opened = time.monotonic()
        entry.due = entry.opened + entry.retry
        return entry.socket is not None

    def add(self, source, kind, request, count, age=None, retry=0.0):
        made = 0
        for _ in range(count):
            entry = Kept(source, kind, request, age, retry)
            made += self.open(entry)
            with self.lock:
                self.kept.append(entry)
        return made

    def run(self):
        while self.running:
            with self.lock:
                poller = select.poll()
                for entry in self.kept:
                    if entry.socket is not None:
                        poller.register(entry.socket, select.POLLRDHUP)
                gone = {fd for fd, _ in poller.poll(0)}
                now = time.monotonic()
                for entry in self.kept:
                    s = entry.socket
                    if s is not None and s.fileno() in gone:
                        self.closed += 1
                        s.close()
                        entry.socket = None
                        entry.due = now + entry.retry
                    elif s is not None and entry.age is not None and \
                            now - entry.opened >= entry.age:
                        s.close()
                        entry.socket = None
                        entry.due = now
                    if entry.socket is None and self.running and now >= entry.due:
                        self.open(entry)
                        self.reopened += 1
            time.sleep(self.PASS_SECONDS)

    def stop(self):
        self.running = False
        self.thread.join()
        for entry in self.kept:
            if entry.socket is not None:
                entry.socket.close()
        self.kept = []


def main():
    port = int(sys.argv[1])
    # The test lowers its own limit; this process needs more than it allows.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    idle = []
    fetch = None
    keeper = None
    scale = 1.0
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "connect":
            source = words[2] if len(words) > 2 else "127.0.0.1"
            kind = words[3] if len(words) > 3 else "silent"
            request = request_of(kind, words[4] if len(words) > 4 else "")
            for _ in range(int(words[1])):
                s = open_one(source, kind, request, port)
                if s is not None:
                    idle.append(s)
            answer("connected %d" % len(idle))
        elif words[0] == "keep":
            if keeper is None:
                keeper = Keeper(port)
            answer("kept %d" % keeper.add(words[2], words[3], request_of(words[3], words[4]),
                                          int(words[1])))
        elif words[0] == "churn":
            if keeper is None:
                keeper = Keeper(port)
            answer("kept %d" % keeper.add(words[2], words[3], request_of(words[3], words[6]),
                                          int(words[1]), scale * int(words[4]) / 1000.0,
                                          int(words[5]) / 1000.0))
        elif words[0] == "scale":
            scale = float(words[1])
            answer("scaled")
        elif words[0] == "reopened":
            with keeper.lock:
                answer("reopened %d closed %d" % (keeper.reopened, keeper.closed))
        elif words[0] == "stop":
            if keeper is not None:
                keeper.stop()
                keeper = None
            answer("stopped")
        elif words[0] == "open":
            poller = select.poll()
            for s in idle:
                poller.register(s, select.POLLRDHUP)
            gone = {fd for fd, _ in poller.poll(0)}
            closed = [str(i) for i, s in enumerate(idle) if s.fileno() in gone]
            answer(" ".join(["open %d closed" % (len(idle) - len(closed))] + closed))
        elif words[0] == "closed":
            selector = selectors.DefaultSelector()
            for s in idle:
                selector.register(s, selectors.EVENT_READ)
            open_count, received = len(idle), 0
            deadline = time.monotonic() + GIVE_UP_SECONDS
            while open_count and time.monotonic() < deadline:
                for key, _ in selector.select(timeout=1):
                    try:
                        data = key.fileobj.recv(65536)
                    except OSError:
                        data = b""
                    received += len(data)
                    if not data:
                        selector.unregister(key.fileobj)
                        open_count -= 1
            answer("closed %d bytes %d" % (len(idle) - open_count, received))
        elif words[0] == "send":
            fetch = socket.create_connection(("127.0.0.1", port), timeout=10)
            fetch.sendall(b"GET " + words[1].encode("latin-1") +
                          b" HTTP/1.1\r\nHost: device\r\n\r\n")
            answer("sent")
        elif words[0] == "receive":
            fetch.settimeout(GIVE_UP_SECONDS)
            data = b""
            try:
                while True:
                    piece = fetch.recv(1 << 20)
                    if not piece:
                        break
                    data += piece
            except OSError:
                pass
            with open(line.rstrip("\n").split(None, 1)[1], "wb") as out:
                out.write(data)
            answer("received %d" % len(data))
    if keeper is not None:
        keeper.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
