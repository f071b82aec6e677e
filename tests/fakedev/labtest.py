"""Helpers for Python tests that drive simulated devices.

Plain standard library: control calls, the request log, SOAP and HTTP
requests written by hand, an SSDP search, and starting devices on loopback.
"""

import base64
import http.client as httpclient
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FAKEDEV = os.path.join(HERE, "fakedev.py")
PYTHON = "/usr/bin/python3"

S11 = "http://schemas.xmlsoap.org/soap/envelope/"
S12 = "http://www.w3.org/2003/05/soap-envelope"
NS_CFG = "urn:schemas-orvane-com:service:OrvaneConfiguration:1"
NS_SWU = "urn:schemas-orvane-com:service:SoftwareUpdate:1"
NS_TDS = "http://www.onvif.org/ver10/device/wsdl"
NS_TT = "http://www.onvif.org/ver10/schema"
PATHS = {NS_CFG: "/control/OrvaneConfiguration-1",
         NS_SWU: "/control/SoftwareUpdate-1",
         NS_TDS: "/onvif/services"}

M_SEARCH = (b"M-SEARCH * HTTP/1.1\r\nMX: 3\r\nHOST: 239.255.255.250:1900\r\n"
            b"MAN: \"ssdp:discover\"\r\n"
            b"ST: urn:schemas-upnp-org:device:Basic:1\r\n\r\n")


def memory_dir():
    """Where device folders go: a memory file system when there is one, so
    that the append to the request log before each answer never waits for a
    busy disk (see scripts/lab)."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK) and \
            file_system(shm) == "tmpfs":
        return shm
    return tempfile.gettempdir()


def file_system(path):
    """The type of the file system holding `path` ("tmpfs", "ext4"...)."""
    return subprocess.run(["stat", "-f", "-c", "%T", path],
                          capture_output=True, text=True).stdout.strip()


def program_login():
    """The program's default device login, read from its string table (the
    devices' default too)."""
    import xml.etree.ElementTree as ET
    table = ET.parse(os.path.join(HERE, os.pardir, os.pardir, "data",
                                  "Ovexa.xml"))
    return tuple(table.find(".//ControllerModule/" + key).text or ""
                 for key in ("DeviceDefaultUserName", "DeviceDefaultPassword"))


def ctl(sock_path, cmd, **fields):
    request = dict(fields, cmd=cmd)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(sock_path)
        s.sendall((json.dumps(request) + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    reply = json.loads(data)
    if not reply.get("ok"):
        raise RuntimeError("control %s failed: %s" % (cmd, reply))
    return reply


def read_log(path, kind=None, **match):
    out = []
    try:
        with open(path) as f:
            for line in f:
                entry = json.loads(line)
                if kind and entry.get("kind") != kind:
                    continue
                if all(entry.get(k) == v for k, v in match.items()):
                    out.append(entry)
    except FileNotFoundError:
        pass
    return out


def wait_for(predicate, timeout=10.0, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def until_state(device, **expected):
    """Reads the device's state until it answers again (neither silent nor
    rebooting) with every `expected` value ("reboots": 1, ...), and returns
    it. No limit of tries: the device says when it is back, however long a
    loaded machine takes; the test's own time limit ends one that never is."""
    while True:
        state = device.state()
        if not state["silent"] and not state["rebooting"] and \
                all(state[k] == v for k, v in expected.items()):
            return state
        time.sleep(0.02)


def envelope(ns, op, inner="", version="1.1", header=""):
    """The operation element is m:op; ns1 to ns4 are declared as the
    program declares them (ns3 the device service, ns4 the schema)."""
    env = S12 if version == "1.2" else S11
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:ns1="%s" '
            'xmlns:ns2="%s" xmlns:ns3="%s" xmlns:ns4="%s" xmlns:m="%s" '
            'xmlns:tt="%s">%s<SOAP-ENV:Body><m:%s>%s</m:%s></SOAP-ENV:Body>'
            '</SOAP-ENV:Envelope>'
            % (env, NS_CFG, NS_SWU, NS_TDS, NS_TT, ns, NS_TT, header, op,
               inner, op)).encode("utf-8")


def member(name, xsd_type, value):
    """One vendor request member as the program writes it."""
    return '<%s xsi:type="%s">%s</%s>' % (name, xsd_type, value, name)


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


def http(addr, port, method, path, body=None, headers=None, auth=None,
         https=False, timeout=5.0):
    headers = dict(headers or {})
    if auth is not None:
        headers["Authorization"] = "Basic " + base64.b64encode(
            ("%s:%s" % auth).encode()).decode()
    headers.setdefault("Connection", "close")
    if https:
        ctx = ssl.create_default_context()
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        conn = httpclient.HTTPSConnection(addr, port, timeout=timeout,
                                           context=ctx)
    else:
        conn = httpclient.HTTPConnection(addr, port, timeout=timeout)
    try:
        conn.request(method, path, body=body, headers=headers)
        resp = conn.getresponse()
        return Reply(resp.status, dict(resp.getheaders()), resp.read())
    finally:
        conn.close()


def soap(addr, port, ns, op, inner="", version="1.1", auth=None,
         action=None, timeout=5.0, header="", ctype=None):
    headers = {}
    if ctype is not None:
        headers["Content-Type"] = ctype
        headers["SOAPAction"] = '"%s#%s"' % (ns, op)
    elif version == "1.2":
        headers["Content-Type"] = ('application/soap+xml; charset=utf-8; '
                                   'action="%s#%s"' % (ns, op))
    else:
        headers["Content-Type"] = "text/xml; charset=utf-8"
        headers["SOAPAction"] = '"%s"' % (action if action is not None
                                          else "%s#%s" % (ns, op))
    return http(addr, port, "POST", PATHS[ns],
                envelope(ns, op, inner, version, header), headers, auth,
                timeout=timeout)


def ssdp_search(local_addr, timeout=1.0, payload=M_SEARCH, port=20000):
    """Sends one M-SEARCH from local_addr and collects the answers."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF,
                 socket.inet_aton(local_addr))
    s.sendto(payload, ("239.255.255.250", 1900))
    answers = []
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        s.settimeout(left)
        try:
            data, sender = s.recvfrom(65536)
        except socket.timeout:
            break
        answers.append((data, sender))
    s.close()
    return answers


def connect_result(addr, port, timeout=1.0):
    """0 when a TCP connection is accepted, else the errno."""
    s = socket.socket()
    s.settimeout(timeout)
    try:
        return s.connect_ex((addr, port))
    except socket.timeout:
        return -1
    finally:
        s.close()


class LoopbackDevice:
    """One simulated device on a 127.0.0.x address (inside unshare -n)."""

    def __init__(self, address, time_scale=5, **settings):
        self.dir = tempfile.mkdtemp(prefix="fakedev.", dir=memory_dir())
        self.address = address
        self.control = os.path.join(self.dir, "control.sock")
        self.log = os.path.join(self.dir, "requests.jsonl")
        config = os.path.join(self.dir, "config.json")
        with open(config, "w") as f:
            json.dump(settings, f)
        # Ready when the device says so: one line on this pipe once every
        # port listens (end of file: it ended first).
        ready, ready_w = os.pipe()
        try:
            self.proc = subprocess.Popen(
                [PYTHON, FAKEDEV, "--config", config, "--address", address,
                 "--log", self.log, "--control", self.control,
                 "--ready-fd", str(ready_w), "--state-dir", self.dir,
                 "--time-scale", str(time_scale)],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                pass_fds=(ready_w,))
        finally:
            os.close(ready_w)
        with os.fdopen(ready) as announced:
            line = announced.readline()
        if not line.endswith("\n"):
            self.proc.wait()
            raise RuntimeError("device failed: %s"
                               % self.proc.stdout.read().decode())

    def ctl(self, cmd, **fields):
        return ctl(self.control, cmd, **fields)

    def state(self):
        return self.ctl("get")

    def requests(self, **match):
        return read_log(self.log, "request", **match)

    def events(self, name=None):
        out = read_log(self.log, "event")
        return [e for e in out if name in (None, e.get("event"))]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        # the folder is in memory: nothing of it outlives the device
        shutil.rmtree(self.dir, ignore_errors=True)


def ensure_private_netns(argv):
    """Runs this script again inside a fresh network namespace with lo up."""
    if os.environ.get("FAKEDEV_PRIVATE_NETNS") == str(os.getpid()):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "link", "set", "lo", "multicast", "on"],
                       check=True)
        subprocess.run(["ip", "route", "add", "224.0.0.0/4", "dev", "lo"],
                       check=False, capture_output=True)
        return
    os.environ["FAKEDEV_PRIVATE_NETNS"] = str(os.getpid())
    sys.stdout.flush()
    os.execvp("unshare", ["unshare", "-n", "--", PYTHON] + argv)
