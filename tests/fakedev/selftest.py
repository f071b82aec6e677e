#!/usr/bin/python3
"""Quick self-test of the simulated device on loopback addresses.

Runs itself inside a fresh network namespace (unshare -n), so nothing it
sends can reach a real network.
"""

import base64
import hashlib
import http.server as httpserver
import os
import re
import socketserver
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import labtest  # noqa: E402
from labtest import NS_CFG, NS_SWU, NS_TDS, soap, http, wait_for  # noqa: E402

AUTH = ("admin", "s3cret")
A1, A2 = "127.0.0.2", "127.0.0.3"


def setUpModule():
    global DEV, OPEN
    DEV = labtest.LoopbackDevice(
        A1, username=AUTH[0], password=AUTH[1], firmware_version="1.6.0",
        gateway="127.0.0.1", dns=["10.1.1.1", "fe80::1"], prefix=8,
        reboot_seconds=20)
    OPEN = labtest.LoopbackDevice(A2, kind="encoder", serial="SN2",
                                  mac="02:4F:56:00:00:02")


def tearDownModule():
    DEV.stop()
    OPEN.stop()


def tag(text, name):
    m = re.search(r"<(?:\w+:)?%s(?:\s[^>]*)?>(.*?)</(?:\w+:)?%s>"
                  % (name, name), text, re.S)
    return m.group(1) if m else None


class VendorServices(unittest.TestCase):
    def setUp(self):
        DEV.ctl("clear_faults")

    def test_get_location_and_modules(self):
        r = soap(A1, 49152, NS_CFG, "GetLocation", auth=AUTH)
        self.assertEqual(r.status, 200)
        self.assertEqual(tag(r.text, "location"),
                         "http://127.0.0.2:49152/description.xml")
        r = soap(A1, 80, NS_SWU, "GetModules", auth=AUTH)
        self.assertEqual(tag(r.text, "packageVersion"), "1.6.0")
        self.assertIn("GetModulesResponse", r.text)
        # The device logs a request just after answering it.
        entry = wait_for(lambda: DEV.requests(operation="GetModules"), 2)[-1]
        self.assertEqual(entry["soap_action"],
                         '"%s#GetModules"' % NS_SWU)
        self.assertTrue(entry["authorization"].startswith("Basic "))

    def test_refusals(self):
        cases = [
            ("no credentials", dict(auth=None), 401),
            ("wrong password", dict(auth=("admin", "x")), 401),
            ("wrong SOAPAction", dict(auth=AUTH, action="urn:x#Y"), 500),
        ]
        for name, kw, status in cases:
            with self.subTest(name):
                r = soap(A1, 49152, NS_CFG, "GetLocation", **kw)
                self.assertEqual(r.status, status)
        # a port that is not a SOAP port of this device
        DEV.ctl("set", values={"soap_ports": [49152]})
        try:
            self.assertEqual(soap(A1, 80, NS_CFG, "GetLocation",
                                  auth=AUTH).status, 404)
        finally:
            DEV.ctl("set", values={"soap_ports": [49152, 80]})
        # an operation sent to the wrong service
        r = soap(A1, 49152, NS_SWU, "GetLocation", auth=AUTH,
                 action="%s#GetLocation" % NS_SWU)
        self.assertEqual(r.status, 500)

    def test_further_configuration_operations(self):
        cfg = ('<modelName>QN210</modelName><orvaneConfig>'
               '<renewInterval>60</renewInterval><isSynced>true</isSynced>'
               '<ssdp ttl="2" in="false">239.255.255.250</ssdp>'
               '<threadPool><minThreads>1</minThreads></threadPool>'
               '</orvaneConfig>')
        self.assertEqual(soap(A2, 49152, NS_CFG, "SetConfiguration",
                              cfg).status, 200)
        r = soap(A2, 49152, NS_CFG, "GetConfiguration")
        self.assertEqual(tag(r.text, "renewInterval"), "60")
        self.assertIn('ttl="2"', r.text)
        self.assertIn('in="false"', r.text)
        self.assertEqual(tag(r.text, "isSynced"), "true")
        soap(A2, 49152, NS_CFG, "ResetSynced", "<modelName>x</modelName>")
        r = soap(A2, 49152, NS_CFG, "GetConfiguration")
        self.assertEqual(tag(r.text, "isSynced"), "false")
        for op, member, value in (("GetModelName", "modelName", "QN210"),
                                  ("GetModelNumber", "modelNumber", "QN210-1"),
                                  ("IsRegistered", "isRegistered", "1")):
            with self.subTest(op):
                self.assertEqual(tag(soap(A2, 49152, NS_CFG, op).text,
                                     member), value)
        bad = cfg.replace("<isSynced>true", "<isSynced>maybe")
        self.assertEqual(soap(A2, 49152, NS_CFG, "SetConfiguration",
                              bad).status, 500)


class Faults(unittest.TestCase):
    def setUp(self):
        DEV.ctl("clear_faults")

    def tearDown(self):
        DEV.ctl("clear_faults")

    def test_fault_table(self):
        cases = [
            ({"action": "http401"}, 401, None),
            ({"action": "http500"}, 500, b""),
            ({"action": "fault", "code": "Server"}, 500,
             b"<faultcode>SOAP-ENV:Server</faultcode>"),
            ({"action": "fault", "code": "Client", "soap": "1.2"}, 500,
             b"SOAP-ENV:Sender</SOAP-ENV:Value>"),
            ({"action": "fault", "code": "Server", "status": 200}, 200,
             b"Fault"),
            ({"action": "wrong_namespace"}, 200, b"urn:wrong:namespace"),
            ({"action": "wrong_envelope"}, 200, b"urn:wrong:envelope"),
            ({"action": "status", "status": 503}, 503, None),
        ]
        for rule, status, needle in cases:
            with self.subTest(rule):
                DEV.ctl("fault", op="GetModules", count=1, **rule)
                r = soap(A1, 49152, NS_SWU, "GetModules", auth=AUTH)
                self.assertEqual(r.status, status)
                if needle is not None:
                    self.assertIn(needle, r.body) if needle else \
                        self.assertEqual(r.body, b"")
                # count=1: the next call is answered normally
                self.assertEqual(soap(A1, 49152, NS_SWU, "GetModules",
                                      auth=AUTH).status, 200)

    def test_soap12_fault_on_soap12_request(self):
        DEV.ctl("fault", op="GetDNS", action="fault", code="Receiver",
                count=1)
        r = soap(A1, 80, NS_TDS, "GetDNS", version="1.2", auth=AUTH)
        self.assertEqual(r.status, 500)
        self.assertIn(b"http://www.w3.org/2003/05/soap-envelope", r.body)
        self.assertIn(b"SOAP-ENV:Receiver", r.body)

    def test_fail_first_n_then_answer(self):
        DEV.ctl("fault", op="GetLocation", action="http500", count=2)
        got = [soap(A1, 49152, NS_CFG, "GetLocation", auth=AUTH).status
               for _ in range(3)]
        self.assertEqual(got, [500, 500, 200])

    def test_close_and_hang(self):
        DEV.ctl("fault", op="GetLocation", action="close", count=1)
        with self.assertRaises((ConnectionError, OSError)):
            soap(A1, 49152, NS_CFG, "GetLocation", auth=AUTH)
        DEV.ctl("fault", op="GetLocation", action="hang", count=1)
        t0 = time.monotonic()
        with self.assertRaises(OSError):      # socket.timeout is an OSError
            soap(A1, 49152, NS_CFG, "GetLocation", auth=AUTH, timeout=0.5)
        self.assertGreaterEqual(time.monotonic() - t0, 0.45)
        self.assertTrue(wait_for(lambda: DEV.requests(
            operation="GetLocation", fault="hang"), 2))

    def test_refuse_port_and_accept_again(self):
        DEV.ctl("refuse", port=49153)    # not a port of this device: no-op
        DEV.ctl("refuse", port=80)
        self.assertNotEqual(labtest.connect_result(A1, 80), 0)
        self.assertEqual(labtest.connect_result(A1, 49152), 0)
        DEV.ctl("accept", port=80)
        self.assertEqual(labtest.connect_result(A1, 80), 0)


class Onvif(unittest.TestCase):
    def test_reads(self):
        r = soap(A1, 80, NS_TDS, "GetNetworkInterfaces", auth=AUTH)
        self.assertEqual(r.status, 200)
        self.assertIn('token="eth0"', r.text)
        self.assertEqual(tag(r.text, "DHCP"), "false")
        self.assertEqual(tag(r.text, "PrefixLength"), "8")
        self.assertEqual(tag(r.text, "HwAddress"), "02:4F:56:00:00:01")
        r = soap(A1, 80, NS_TDS, "GetNetworkDefaultGateway", auth=AUTH)
        self.assertEqual(tag(r.text, "IPv4Address"), "127.0.0.1")
        r = soap(A1, 80, NS_TDS, "GetDNS", version="1.2", auth=AUTH)
        self.assertIn("soap+xml", r.headers["Content-Type"])
        self.assertIn("<tt:IPv4Address>10.1.1.1</tt:IPv4Address>", r.text)
        self.assertIn("<tt:IPv6Address>fe80::1</tt:IPv6Address>", r.text)
        r = soap(OPEN.address, 80, NS_TDS, "GetNetworkDefaultGateway")
        self.assertIn("<tds:NetworkGateway></tds:NetworkGateway>", r.text)

    def test_username_token(self):
        nonce = b"0123456789abcdef"
        created = "2024-01-01T00:00:00Z"
        digest = base64.b64encode(hashlib.sha1(
            nonce + created.encode() + AUTH[1].encode()).digest()).decode()
        wsse = ("http://docs.oasis-open.org/wss/2004/01/"
                "oasis-200401-wss-wssecurity-secext-1.0.xsd")
        header = ('<SOAP-ENV:Header><Security xmlns="%s"><UsernameToken>'
                  '<Username>%s</Username><Password Type="%s">%s</Password>'
                  '<Nonce>%s</Nonce><Created>%s</Created></UsernameToken>'
                  '</Security></SOAP-ENV:Header>')
        kind = ("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-"
                "username-token-profile-1.0#PasswordDigest")
        good = header % (wsse, AUTH[0], kind, digest,
                         base64.b64encode(nonce).decode(), created)
        bad = header % (wsse, AUTH[0], kind, "AAAA",
                        base64.b64encode(nonce).decode(), created)
        self.assertEqual(soap(A1, 80, NS_TDS, "GetDNS", version="1.2",
                              header=good).status, 200)
        self.assertEqual(soap(A1, 80, NS_TDS, "GetDNS", version="1.2",
                              header=bad).status, 401)

    def test_changes_wait_for_reboot_then_move(self):
        dev = labtest.LoopbackDevice("127.0.0.9", reboot_seconds=200,
                                     mac="02:4F:56:00:00:09")
        try:
            a = dev.address
            iface = ('<m:InterfaceToken>eth0</m:InterfaceToken>'
                     '<m:NetworkInterface><tt:MTU>1450</tt:MTU><tt:IPv4>'
                     '<tt:Enabled>true</tt:Enabled><tt:Manual>'
                     '<tt:Address>127.0.0.10</tt:Address>'
                     '<tt:PrefixLength>16</tt:PrefixLength></tt:Manual>'
                     '<tt:DHCP>false</tt:DHCP></tt:IPv4></m:NetworkInterface>')
            r = soap(a, 80, NS_TDS, "SetNetworkInterfaces", iface)
            self.assertIn("RebootNeeded>true<", r.text)
            bad = iface.replace(">eth0<", ">eth1<")
            self.assertEqual(soap(a, 80, NS_TDS, "SetNetworkInterfaces",
                                  bad).status, 500)
            soap(a, 80, NS_TDS, "SetDNS",
                 "<m:FromDHCP>false</m:FromDHCP><m:DNSManual><tt:Type>IPv4"
                 "</tt:Type><tt:IPv4Address>10.9.9.9</tt:IPv4Address>"
                 "</m:DNSManual>")
            soap(a, 80, NS_TDS, "SetNetworkDefaultGateway",
                 "<m:IPv4Address>127.0.0.1</m:IPv4Address>")
            # nothing changes before the reboot
            r = soap(a, 80, NS_TDS, "GetNetworkInterfaces")
            self.assertIn("<tt:Address>127.0.0.9</tt:Address>", r.text)
            self.assertNotIn("10.9.9.9", soap(a, 80, NS_TDS, "GetDNS").text)
            r = soap(a, 80, NS_TDS, "SystemReboot")
            self.assertEqual(r.status, 200)
            # silent while rebooting: the ports refuse
            self.assertTrue(wait_for(lambda: dev.state()["silent"], 2))
            self.assertNotEqual(labtest.connect_result(a, 80), 0)
            # back under the new address with the new settings
            self.assertTrue(wait_for(
                lambda: labtest.connect_result("127.0.0.10", 80) == 0, 5))
            r = soap("127.0.0.10", 80, NS_TDS, "GetNetworkInterfaces")
            self.assertIn("<tt:PrefixLength>16</tt:PrefixLength>", r.text)
            self.assertIn("<tt:MTU>1450</tt:MTU>", r.text)
            self.assertIn("10.9.9.9", soap("127.0.0.10", 80, NS_TDS,
                                           "GetDNS").text)
            self.assertNotEqual(labtest.connect_result(a, 80), 0)
            # factory default: back to the first settings and address
            r = soap("127.0.0.10", 80, NS_TDS, "SetSystemFactoryDefault",
                     "<m:FactoryDefault>Hard</m:FactoryDefault>")
            self.assertEqual(r.status, 200)
            self.assertTrue(wait_for(
                lambda: labtest.connect_result(a, 80) == 0 and
                not dev.state()["rebooting"], 5))
            self.assertNotIn("10.9.9.9", soap(a, 80, NS_TDS, "GetDNS").text)
            self.assertEqual(dev.state()["reboots"], 2)
        finally:
            dev.stop()
            if os.environ.get("FAKEDEV_DEBUG"):
                print(open(dev.log).read()[-3000:])


class Web(unittest.TestCase):
    def test_snapshot_on_http_and_https(self):
        for https, port in ((False, 80), (True, 443)):
            with self.subTest(https=https):
                r = http(A1, port, "GET", "/jpeg", auth=AUTH, https=https)
                self.assertEqual(r.status, 200)
                self.assertEqual(r.headers["Content-Type"], "image/jpeg")
                self.assertTrue(r.body.startswith(b"\xff\xd8\xff"))
                self.assertTrue(r.body.endswith(b"\xff\xd9"))
        self.assertEqual(http(A1, 80, "GET", "/jpeg").status, 401)

    def test_login_cookie_mode(self):
        fixed = "k3bqrwpz7yd2nfxv0hsjleaogc"
        OPEN.ctl("set", values={"login_mode": "cookie"})
        try:
            cookie = {"Cookie": "PHPSESSID=" + fixed}
            self.assertEqual(http(A2, 80, "GET", "/jpeg", headers=cookie)
                             .status, 403)
            r = http(A2, 443, "POST", "/content/login.php",
                     b"username=&password=", cookie, https=True)
            self.assertEqual(r.status, 200)
            self.assertEqual(http(A2, 443, "GET", "/jpeg", headers=cookie,
                                  https=True).status, 200)
            # a login without a cookie gets a new session
            r = http(A2, 80, "POST", "/content/login.php",
                     b"username=a&password=b")
            self.assertIn("PHPSESSID=", r.headers.get("Set-Cookie", ""))
        finally:
            OPEN.ctl("set", values={"login_mode": "none"})

    def test_script_upload_is_decoded(self):
        script = 'print("hello")\n-- ünïcode'.encode()
        body = "encoded_file=" + urllib.parse.quote(
            base64.b64encode(script).decode(), safe="-._~")
        r = http(A1, 80, "POST", "/inject.cgi", body.encode(),
                 {"Content-Type": "text/lua"}, auth=AUTH)
        self.assertEqual(r.status, 200)
        entry = wait_for(lambda: DEV.requests(operation="inject"), 2)[-1]
        self.assertEqual(entry["script"], script.decode())
        self.assertEqual(entry["headers"]["Content-Type"], "text/lua")
        self.assertEqual(http(A1, 80, "POST", "/inject.cgi", b"x=1",
                              auth=AUTH).status, 400)

    def test_description(self):
        r = http(A2, 49152, "GET", "/description.xml")
        self.assertEqual(r.status, 200)
        for name, value in (("manufacturer", "Orvane"),
                            ("modelDescription", "Orvane Video Encoder"),
                            ("serialNumber", "SN2"),
                            ("macAddress", "02:4F:56:00:00:02"),
                            ("deviceType",
                             "urn:schemas-upnp-org:device:Basic:1")):
            self.assertEqual(tag(r.text, name), value)


class Ssdp(unittest.TestCase):
    def tearDown(self):
        OPEN.ctl("set", values={"ssdp_variant": "normal", "ssdp_repeat": 1})

    def answers_from(self, addr, **kw):
        return [d for d, s in labtest.ssdp_search("127.0.0.1", **kw)
                if s[0] == addr]

    def test_both_devices_answer_by_unicast(self):
        found = {s[0]: d for d, s in labtest.ssdp_search("127.0.0.1")}
        self.assertEqual(set(found), {A1, A2})
        self.assertIn(b"\r\nLOCATION: http://127.0.0.2:49152/description.xml"
                      b"\r\n", found[A1])
        self.assertIn(b"ST: urn:schemas-upnp-org:device:Basic:1\r\n",
                      found[A2])
        entry = labtest.read_log(OPEN.log, "ssdp")[-1]
        self.assertEqual(entry["client"], "127.0.0.1:20000")

    def test_ssdp_all_and_other_targets(self):
        all_ = labtest.M_SEARCH.replace(
            b"urn:schemas-upnp-org:device:Basic:1", b"ssdp:all")
        self.assertEqual(len(self.answers_from(A2, payload=all_)), 3)
        other = labtest.M_SEARCH.replace(b"device:Basic:1", b"device:Other:1")
        self.assertEqual(self.answers_from(A2, payload=other), [])

    def test_variants(self):
        cases = [
            ({"ssdp_variant": "lowercase"},
             lambda a: b"\r\nLocation: http://" in a[0] and len(a) == 1),
            ({"ssdp_variant": "no_port"},
             lambda a: b"LOCATION: http://127.0.0.3/description.xml" in a[0]),
            ({"ssdp_variant": "hostname"},
             lambda a: b"LOCATION: http://orvane-device:49152/" in a[0]),
            ({"ssdp_variant": "oversized", "ssdp_size": 2048},
             lambda a: len(a[0]) == 2048),
            ({"ssdp_variant": "oversized", "ssdp_size": 2047},
             lambda a: len(a[0]) == 2047),
            ({"ssdp_variant": "empty"}, lambda a: a == [b""]),
            ({"ssdp_variant": "nul"}, lambda a: b"\x00" in a[0]),
            ({"ssdp_variant": "normal", "ssdp_repeat": 3},
             lambda a: len(a) == 3 and len(set(a)) == 1),
            ({"ssdp_variant": "silent"}, lambda a: a == []),
        ]
        for values, check in cases:
            with self.subTest(values):
                OPEN.ctl("set", values=values)
                got = self.answers_from(A2, timeout=0.4)
                self.assertTrue(check(got), got)


class Files(httpserver.BaseHTTPRequestHandler):
    """Stands in for the program's firmware file server."""
    files = {}

    def log_message(self, *a):
        pass

    def do_GET(self):
        name = urllib.parse.urlsplit(self.path).path.lstrip("/")
        if name not in self.files:
            self.close_connection = True     # no answer at all
            return
        data = self.files[name]
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Update(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Files.files = {
            "Manifest.xml": b"<manifest><packageVersion>1.7.0"
                            b"</packageVersion></manifest>",
            "QN210-1.7.0.ppm": os.urandom(300000)}
        cls.server = socketserver.ThreadingTCPServer(("127.0.0.1", 13007),
                                                     Files)
        cls.server.daemon_threads = True
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def update(self, dev, package="QN210-1.7.0.ppm"):
        base = "http://127.0.0.1:13007/"
        inner = ("<modelName>QN210</modelName>"
                 "<manifestURL>%sManifest.xml?filePath=/x/Firmware/QN210-1.7.0"
                 "</manifestURL><updateURL>%s%s?filePath=/x/Firmware"
                 "</updateURL><backoffInterval>60</backoffInterval>"
                 % (base, base, package))
        r = soap(dev.address, 49152, NS_SWU, "Update", inner)
        self.assertEqual(r.status, 200)
        self.assertEqual(tag(r.text, "updating"), "1")

    def version(self, dev, addr=None):
        r = soap(addr or dev.address, 49152, NS_SWU, "GetModules",
                 timeout=1)
        return tag(r.text, "packageVersion") if r.status == 200 else None

    def test_outcomes(self):
        cases = [
            ("new", {}, "1.7.0", True),
            ("old", {"update_outcome": "old"}, "1.6.0", True),
            ("fail_fetch", {"update_outcome": "fail_fetch"}, "1.6.0", False),
            ("missing package", {"package": "nothing.ppm"}, "1.6.0", False),
            ("new_address", {"update_outcome": "new_address",
                             "update_new_address": "127.0.0.21"},
             "1.7.0", True),
        ]
        for i, (name, settings, expect, reboots) in enumerate(cases):
            with self.subTest(name):
                settings = dict(settings)
                package = settings.pop("package", "QN210-1.7.0.ppm")
                dev = labtest.LoopbackDevice("127.0.0.%d" % (30 + i),
                                             reboot_seconds=20, **settings)
                try:
                    self.update(dev, package)
                    done = wait_for(lambda: dev.events("up") or
                                    dev.events("update_failed"), 8)
                    self.assertTrue(done)
                    fetches = labtest.read_log(dev.log, "fetch")
                    self.assertEqual(len(fetches), 2)
                    addr = settings.get("update_new_address", dev.address)
                    self.assertEqual(self.version(dev, addr), expect)
                    self.assertEqual(dev.state()["reboots"],
                                     1 if reboots else 0)
                    if name == "new":
                        pkg = [f for f in fetches if f["what"] == "package"][0]
                        self.assertTrue(pkg["length_ok"])
                        self.assertEqual(pkg["received"], 300000)
                        self.assertIn("filePath=/x/Firmware", pkg["url"])
                    if name == "missing package":
                        pkg = [f for f in fetches if f["what"] == "package"][0]
                        self.assertFalse(pkg["ok"])
                        self.assertIn("error", pkg)
                finally:
                    dev.stop()


class ControlChannel(unittest.TestCase):
    def test_silent_and_wake(self):
        OPEN.ctl("silent")
        self.assertNotEqual(labtest.connect_result(A2, 80), 0)
        self.assertEqual([d for d, s in labtest.ssdp_search("127.0.0.1",
                                                             timeout=0.3)
                          if s[0] == A2], [])
        OPEN.ctl("wake")
        self.assertEqual(labtest.connect_result(A2, 80), 0)
        OPEN.ctl("silent", seconds=10)      # 10 device seconds = 50 ms
        self.assertTrue(wait_for(lambda: labtest.connect_result(A2, 80) == 0,
                                 3))

    def test_bad_commands_are_refused(self):
        for req in ({"cmd": "nonsense"}, {"cmd": "fault"},
                    {"cmd": "move", "address": "nowhere"}):
            with self.subTest(req):
                with self.assertRaises(RuntimeError):
                    OPEN.ctl(**req)


class Safety(unittest.TestCase):
    def test_refuses_a_namespace_with_a_network_card(self):
        # An ifb device stands in for a network card: this namespace is not
        # PID 1's and has no default route, yet it is no longer private.
        subprocess.run(["ip", "link", "add", "nic0", "type", "ifb"],
                       check=True)
        try:
            subprocess.run(["ip", "link", "set", "nic0", "up"], check=True)
            proc = subprocess.Popen(
                [labtest.PYTHON, labtest.FAKEDEV, "--address", "127.0.0.77"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            try:
                out = proc.communicate(timeout=10)[0].decode()
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                self.fail("the device started beside a network card")
            self.assertEqual(proc.returncode, 2, out)
            self.assertIn("refusing", out)
        finally:
            subprocess.run(["ip", "link", "del", "nic0"], check=False)


if __name__ == "__main__":
    labtest.ensure_private_netns(sys.argv)
    unittest.main(verbosity=2)
