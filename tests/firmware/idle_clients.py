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
  send TARGET     opens one more connection and sends a GET of TARGET; "sent"
  receive FILE    reads that connection's answer until the server closes it
                  and writes it to FILE (the rest of the line); "received SIZE"
"""

import resource
import select
import selectors
import socket
import sys
import time

# The server closes an idle connection at once or after its request wait; a
# test that waits longer than this has failed anyway.
GIVE_UP_SECONDS = 120


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    port = int(sys.argv[1])
    # The test lowers its own limit; this process needs more than it allows.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    idle = []
    fetch = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "connect":
            source = words[2] if len(words) > 2 else "127.0.0.1"
            kind = words[3] if len(words) > 3 else "silent"
            request = b""
            if kind != "silent":
                request = b"GET " + words[4].encode("latin-1") + b" HTTP/1.1\r\nHost: x\r\n"
                if kind == "reader":
                    request += b"\r\n"
            for _ in range(int(words[1])):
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
                    continue
                s.setblocking(False)
                idle.append(s)
            answer("connected %d" % len(idle))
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
