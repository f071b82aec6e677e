#!/usr/bin/python3
"""What the lab adds to a device: its own namespace, MAC address and ICMP.

Run by scripts/lab (two devices or more): silence stops echo answers, a move
or a network change after a reboot shows in the program's neighbour table,
and a firmware update fetches from the program's side of the bridge.
"""

import errno
import http.server
import os
import socketserver
import subprocess
import sys
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import labtest  # noqa: E402
from labtest import NS_CFG, NS_SWU, NS_TDS, member, wait_for  # noqa: E402

LAB = os.environ.get("LAB_DIR")
ADDRS = os.environ.get("LAB_DEVICE_ADDRS", "").split()
MACS = os.environ.get("LAB_DEVICE_MACS", "").split()
PROGRAM = os.environ.get("LAB_PROGRAM_ADDR")


LOGIN = labtest.program_login()     # what the lab's devices ask for


def soap(*args, **kw):
    kw.setdefault("auth", LOGIN)
    return labtest.soap(*args, **kw)


def ctl(i, cmd, **kw):
    return labtest.ctl(os.path.join(LAB, "dev%d" % i, "control.sock"),
                       cmd, **kw)


def log(i, kind=None, **match):
    return labtest.read_log(os.path.join(LAB, "dev%d" % i,
                                         "requests.jsonl"), kind, **match)


def echo(addr, broadcast=False):
    """Addresses that answered one echo request."""
    cmd = ["ping", "-n", "-c", "1", "-W", "1", addr]
    if broadcast:       # every answer within one second
        cmd = ["ping", "-n", "-b", "-w", "1", addr]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    return {line.split()[3].rstrip(":") for line in out.splitlines()
            if " bytes from " in line}


def neighbour_mac(addr):
    out = subprocess.run(["ip", "neigh", "show", addr],
                         capture_output=True, text=True).stdout.split()
    return out[out.index("lladdr") + 1] if "lladdr" in out else None


class Lab(unittest.TestCase):
    def test_request_logs_wait_for_no_disk(self):
        # Each answer waits for its line in the log: an append that waits
        # for a busy disk would come after the program's scaled time-out.
        for i in range(1, len(ADDRS) + 1):
            path = os.path.join(LAB, "dev%d" % i, "requests.jsonl")
            self.assertEqual(labtest.file_system(path), "tmpfs", path)

    def test_neighbours_and_echo(self):
        for addr, mac in zip(ADDRS, MACS):
            self.assertEqual(neighbour_mac(addr), mac)
        answered = echo(ADDRS[0].rsplit(".", 1)[0] + ".255", broadcast=True)
        self.assertTrue(set(ADDRS) <= answered, answered)

    def test_silent_device_answers_nothing(self):
        addr = ADDRS[1]
        ctl(2, "silent")
        try:
            self.assertEqual(echo(addr), set())
            self.assertNotIn(addr, echo(ADDRS[0].rsplit(".", 1)[0] + ".255",
                                        broadcast=True))
            self.assertNotIn(addr, {s[0] for _, s in
                                    labtest.ssdp_search(PROGRAM, 0.3)})
        finally:
            ctl(2, "wake")
        self.assertEqual(echo(addr), {addr})
        self.assertIn(addr, {s[0] for _, s in
                             labtest.ssdp_search(PROGRAM, 0.5)})

    def test_silent_from_a_request_on(self):
        # what a client sees of a device silenced the moment its request
        # came: no answer, no echo, until woken
        addr = ADDRS[1]
        ctl(2, "fault", op="Update", action="silent", count=1)
        try:
            with self.assertRaises(OSError):
                soap(addr, 49152, NS_SWU, "Update", timeout=1.0)
            self.assertTrue(ctl(2, "get")["silent"])
            self.assertEqual(echo(addr), set())
            self.assertEqual([e.get("status") for e in
                              log(2, "request", fault="silent")], [None])
        finally:
            ctl(2, "wake")
        self.assertEqual(echo(addr), {addr})
        self.assertEqual(soap(addr, 49152, NS_CFG, "GetLocation").status, 200)

    def test_move_keeps_the_mac(self):
        new = ADDRS[1].rsplit(".", 1)[0] + ".201"
        ctl(2, "move", address=new)
        try:
            self.assertEqual(echo(ADDRS[1]), set())
            self.assertEqual(echo(new), {new})
            self.assertEqual(neighbour_mac(new), MACS[1])
            r = soap(new, 49152, NS_CFG, "GetLocation")
            self.assertIn("http://%s:49152/description.xml" % new, r.text)
        finally:
            ctl(2, "move", address=ADDRS[1])
        self.assertEqual(echo(ADDRS[1]), {ADDRS[1]})

    def test_static_address_after_reboot(self):
        addr, new = ADDRS[0], ADDRS[0].rsplit(".", 1)[0] + ".150"
        iface = ('<m:InterfaceToken>eth0</m:InterfaceToken>'
                 '<m:NetworkInterface><tt:MTU>1450</tt:MTU><tt:IPv4>'
                 '<tt:Enabled>true</tt:Enabled><tt:Manual>'
                 '<tt:Address>%s</tt:Address><tt:PrefixLength>24'
                 '</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP>'
                 '</tt:IPv4></m:NetworkInterface>' % new)
        self.assertEqual(soap(addr, 80, NS_TDS, "SetNetworkInterfaces",
                              iface).status, 200)
        self.assertEqual(echo(new), set())       # not before the reboot
        soap(addr, 80, NS_TDS, "SystemReboot")
        self.assertTrue(wait_for(lambda: ctl(1, "get")["silent"], 3))
        self.assertEqual(echo(addr), set())      # silent while rebooting
        self.assertTrue(wait_for(lambda: echo(new) == {new}, 10, 0.1))
        self.assertEqual(neighbour_mac(new), MACS[0])
        r = soap(new, 80, NS_TDS, "GetNetworkInterfaces")
        self.assertIn("<tt:Address>%s</tt:Address>" % new, r.text)
        ctl(1, "move", address=addr)


class LabVariants(unittest.TestCase):
    def test_echo_off_while_soap_answers(self):
        addr = ADDRS[1]
        ctl(2, "set", values={"icmp_echo": False})
        try:
            self.assertEqual(echo(addr), set())
            self.assertNotIn(addr, echo(ADDRS[0].rsplit(".", 1)[0] + ".255",
                                        broadcast=True))
            self.assertEqual(soap(addr, 80, NS_CFG, "GetLocation").status,
                             200)
        finally:
            ctl(2, "set", values={"icmp_echo": True})
        self.assertEqual(echo(addr), {addr})

    def test_counted_refusal_across_the_bridge(self):
        addr = ADDRS[1]
        ctl(2, "refuse", port=49152, count=28)
        got = [labtest.connect_result(addr, 49152) for _ in range(29)]
        self.assertEqual(got, [errno.ECONNREFUSED] * 28 + [0])
        self.assertEqual(soap(addr, 49152, NS_CFG, "GetLocation").status, 200)

    def test_address_applied_at_once(self):
        addr, new = ADDRS[2], ADDRS[2].rsplit(".", 1)[0] + ".160"
        ctl(3, "set", values={"interface_apply": "now"})
        iface = ('<m:InterfaceToken>eth0</m:InterfaceToken>'
                 '<m:NetworkInterface><tt:MTU>1450</tt:MTU><tt:IPv4>'
                 '<tt:Manual><tt:Address>%s</tt:Address><tt:PrefixLength>24'
                 '</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP>'
                 '</tt:IPv4></m:NetworkInterface>' % new)
        reboots = ctl(3, "get")["reboots"]
        try:
            r = soap(addr, 80, NS_TDS, "SetNetworkInterfaces", iface)
            self.assertIn("RebootNeeded>false<", r.text)
            self.assertTrue(wait_for(lambda: echo(new) == {new}, 5, 0.1))
            self.assertEqual(echo(addr), set())
            self.assertEqual(neighbour_mac(new), MACS[2])
            self.assertEqual(ctl(3, "get")["reboots"], reboots)
        finally:
            ctl(3, "set", values={"interface_apply": "reboot"})
            ctl(3, "move", address=addr)


class FileServer(http.server.BaseHTTPRequestHandler):
    files = {}

    def log_message(self, *a):
        pass

    def do_GET(self):
        name = urllib.parse.urlsplit(self.path).path.lstrip("/")
        data = self.files.get(name)
        if data is None:
            self.close_connection = True
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class FirmwareUpdate(unittest.TestCase):
    def test_update_from_the_program_side_to_a_new_address(self):
        FileServer.files = {
            "Manifest.xml": b"<m><packageVersion>2.0.1</packageVersion></m>",
            "QN210-2.0.1.ppm": os.urandom(1 << 20)}
        server = socketserver.ThreadingTCPServer((PROGRAM, 13007), FileServer)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        i, addr = len(ADDRS), ADDRS[-1]
        new = addr.rsplit(".", 1)[0] + ".222"
        ctl(i, "set", values={"update_outcome": "new_address",
                              "update_new_address": new})
        try:
            base = "http://%s:13007/" % PROGRAM
            r = soap(addr, 49152, NS_SWU, "Update",
                     member("modelName", "xsd:string", "QN210") +
                     member("manifestURL", "xsd:anyURI",
                            "%sManifest.xml?filePath=/p/Firmware/QN210-2.0.1"
                            % base) +
                     member("updateURL", "xsd:anyURI",
                            "%sQN210-2.0.1.ppm?filePath=/p/Firmware" % base) +
                     member("backoffInterval", "xsd:int", 60))
            self.assertEqual(r.status, 200)
            self.assertTrue(wait_for(lambda: echo(new) == {new}, 15, 0.1))
            fetched = {f["what"]: f for f in log(i, "fetch")}
            self.assertTrue(fetched["manifest"]["ok"])
            self.assertEqual(fetched["package"]["received"], 1 << 20)
            self.assertTrue(fetched["package"]["length_ok"])
            r = soap(new, 49152, NS_SWU, "GetModules")
            self.assertIn("<packageVersion>2.0.1</packageVersion>", r.text)
            self.assertEqual(neighbour_mac(new), MACS[-1])
        finally:
            server.shutdown()
            server.server_close()
            ctl(i, "move", address=addr)


if __name__ == "__main__":
    if not LAB or len(ADDRS) < 2:
        sys.exit("lab_behaviour.py: run me with scripts/lab --devices 2 (or more)")
    unittest.main(verbosity=2)
