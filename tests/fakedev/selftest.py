#!/usr/bin/python3
"""Quick self-test of the simulated device on loopback addresses.

Runs itself inside a fresh network namespace (unshare -n), so nothing it
sends can reach a real network.
"""

import base64
import errno
import hashlib
import http.server as httpserver
import os
import re
import socket
import socketserver
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import labtest  # noqa: E402
from labtest import NS_CFG, NS_SWU, NS_TDS, soap, http, member, wait_for  # noqa: E402

AUTH = ("admin", "s3cret")
NO_LOGIN = {"username": "", "password": ""}
A1, A2 = "127.0.0.2", "127.0.0.3"


def setUpModule():
    global DEV, OPEN
    DEV = labtest.LoopbackDevice(
        A1, username=AUTH[0], password=AUTH[1], firmware_version="1.6.0",
        gateway="127.0.0.1", dns=["10.1.1.1", "fe80::1"], prefix=8,
        reboot_seconds=20)
    OPEN = labtest.LoopbackDevice(A2, kind="encoder", serial="SN2",
                                  mac="02:4F:56:00:00:02", **NO_LOGIN)


def tearDownModule():
    DEV.stop()
    OPEN.stop()


ORVANE_CONFIG = (
    member("modelName", "xsd:string", "QN210") +
    '<orvaneConfig xsi:type="ns1:OrvaneConfig">' +
    member("renewInterval", "xsd:int", 60) +
    member("startupInterval", "xsd:int", 10) +
    member("shutdownWatchdogTimeout", "xsd:boolean", "false") +
    member("isSynced", "xsd:boolean", "true") +
    '<ssdp xsi:type="ns1:SSDP" ttl="2" in="false">239.255.255.250</ssdp>'
    '<threadPool xsi:type="ns1:ThreadPool">' +
    "".join(member(n, "xsd:int", 1) for n in ("minThreads", "maxThreads",
                                              "jobsPerThread",
                                              "threadIdleTime")) +
    "</threadPool></orvaneConfig>")


def update_request(manifest, package, model="QN210"):
    return (member("modelName", "xsd:string", model) +
            member("manifestURL", "xsd:anyURI", manifest) +
            member("updateURL", "xsd:anyURI", package) +
            member("backoffInterval", "xsd:int", 60))


def tag(text, name):
    m = re.search(r"<(?:\w+:)?%s(?:\s[^>]*)?>(.*?)</(?:\w+:)?%s>"
                  % (name, name), text, re.S)
    return m.group(1) if m else None


class VendorServices(unittest.TestCase):
    def setUp(self):
        DEV.ctl("clear_faults")

    def test_request_log_waits_for_no_disk(self):
        # Each answer waits for its line in the log (see scripts/lab).
        self.assertEqual(labtest.file_system(DEV.log), "tmpfs", DEV.log)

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
        cfg = ORVANE_CONFIG
        self.assertEqual(soap(A2, 49152, NS_CFG, "SetConfiguration",
                              cfg).status, 200)
        r = soap(A2, 49152, NS_CFG, "GetConfiguration")
        self.assertEqual(tag(r.text, "renewInterval"), "60")
        self.assertIn('ttl="2"', r.text)
        self.assertIn('in="false"', r.text)
        self.assertEqual(tag(r.text, "isSynced"), "true")
        soap(A2, 49152, NS_CFG, "ResetSynced",
             labtest.member("modelName", "xsd:string", "x"))
        r = soap(A2, 49152, NS_CFG, "GetConfiguration")
        self.assertEqual(tag(r.text, "isSynced"), "false")
        for op, member, value in (("GetModelName", "modelName", "QN210"),
                                  ("GetModelNumber", "modelNumber", "QN210-1"),
                                  ("IsRegistered", "isRegistered", "1")):
            with self.subTest(op):
                self.assertEqual(tag(soap(A2, 49152, NS_CFG, op).text,
                                     member), value)
        bad = cfg.replace(">true</isSynced>", ">maybe</isSynced>")
        self.assertEqual(soap(A2, 49152, NS_CFG, "SetConfiguration",
                              bad).status, 500)


# What the program sends, with its prefixes: ns3 the device service, ns4 the
# schema, vendor members unqualified with their xsi:type.
SET_INTERFACES = (
    "<ns3:InterfaceToken>eth0</ns3:InterfaceToken><ns3:NetworkInterface>"
    "<ns4:MTU>1450</ns4:MTU><ns4:IPv4><ns4:Manual>"
    "<ns4:Address>127.0.0.4</ns4:Address>"
    "<ns4:PrefixLength>8</ns4:PrefixLength></ns4:Manual>"
    "<ns4:DHCP>false</ns4:DHCP></ns4:IPv4></ns3:NetworkInterface>")
SET_DNS = ("<ns3:FromDHCP>false</ns3:FromDHCP><ns3:DNSManual>"
           "<ns4:Type>IPv4</ns4:Type><ns4:IPv4Address>10.0.0.53"
           "</ns4:IPv4Address></ns3:DNSManual>")
SET_GATEWAY = "<ns3:IPv4Address>127.0.0.1</ns3:IPv4Address>"
UPDATE = update_request("http://127.0.0.1:9/Manifest.xml",
                        "http://127.0.0.1:9/p.ppm")


class StrictChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dev = labtest.LoopbackDevice("127.0.0.4", serial="SN4",
                                         mac="02:4F:56:00:00:04")

    @classmethod
    def tearDownClass(cls):
        cls.dev.stop()

    def call(self, ns, op, inner="", **kw):
        return soap("127.0.0.4", 80, ns, op, inner, auth=labtest.program_login(),
                    **kw)

    def test_defaults_ask_for_the_program_login_and_new_firmware(self):
        self.assertEqual(soap("127.0.0.4", 80, NS_CFG, "GetLocation").status,
                         401)
        version = tag(self.call(NS_SWU, "GetModules").text, "packageVersion")
        self.assertGreaterEqual(tuple(map(int, version.split("."))), (1, 7))

    def test_what_the_program_sends_is_accepted(self):
        cases = [
            (NS_TDS, "GetNetworkInterfaces", ""),
            (NS_TDS, "GetNetworkDefaultGateway", ""),
            (NS_TDS, "GetDNS", ""),
            (NS_TDS, "SetNetworkInterfaces", SET_INTERFACES),
            (NS_TDS, "SetNetworkInterfaces", SET_INTERFACES.replace(
                "<ns4:Manual><ns4:Address>127.0.0.4</ns4:Address>"
                "<ns4:PrefixLength>8</ns4:PrefixLength></ns4:Manual>", "")),
            (NS_TDS, "SetDNS", SET_DNS),
            (NS_TDS, "SetNetworkDefaultGateway", SET_GATEWAY),
            (NS_CFG, "GetLocation", ""),
            (NS_CFG, "SetConfiguration", ORVANE_CONFIG),
            (NS_SWU, "GetModules", ""),
            (NS_SWU, "Update", UPDATE),
            (NS_SWU, "Update", UPDATE.replace(
                member("modelName", "xsd:string", "QN210"), "")),
        ]
        for ns, op, inner in cases:
            with self.subTest(op=op, inner=inner[:60]):
                r = self.call(ns, op, inner)
                self.assertEqual(r.status, 200, r.text)
                self.assertNotIn("shape_error",
                                 self.dev.requests(operation=op)[-1])

    def test_mis_shapes_are_refused_with_a_reason(self):
        v = member
        cases = [
            ("member in the schema namespace", NS_TDS, "SetDNS",
             SET_DNS.replace("ns3:FromDHCP", "ns4:FromDHCP"), {},
             "SetDNS/FromDHCP is in namespace"),
            ("schema member in the service namespace", NS_TDS,
             "SetNetworkInterfaces",
             SET_INTERFACES.replace("ns4:MTU", "ns3:MTU"), {},
             "NetworkInterface/MTU is in namespace"),
            ("unqualified ONVIF member", NS_TDS, "SetNetworkDefaultGateway",
             "<IPv4Address>127.0.0.1</IPv4Address>", {},
             "IPv4Address is in namespace '(none)'"),
            ("DHCP before Manual", NS_TDS, "SetNetworkInterfaces",
             SET_INTERFACES.replace(
                 "<ns4:DHCP>false</ns4:DHCP>", "").replace(
                 "<ns4:IPv4>", "<ns4:IPv4><ns4:DHCP>false</ns4:DHCP>"), {},
             "IPv4/Manual is out of order"),
            ("unknown ONVIF member", NS_TDS, "SetNetworkDefaultGateway",
             SET_GATEWAY + "<ns3:Gateway>1.2.3.4</ns3:Gateway>", {},
             "Gateway is not a member"),
            ("prefix length no integer", NS_TDS, "SetNetworkInterfaces",
             SET_INTERFACES.replace(">8<", ">8x<"), {}, "is no integer"),
            ("qualified vendor member", NS_SWU, "Update",
             UPDATE.replace("<modelName", "<ns2:modelName").replace(
                 "</modelName", "</ns2:modelName"), {},
             "Update/modelName is in namespace"),
            ("missing xsi:type", NS_SWU, "Update",
             UPDATE.replace(' xsi:type="xsd:int"', ""), {},
             "backoffInterval has no xsi:type"),
            ("wrong xsi:type", NS_SWU, "Update",
             UPDATE.replace('"xsd:int"', '"xsd:string"'), {},
             "backoffInterval has xsi:type 'xsd:string'"),
            ("vendor members reordered", NS_SWU, "Update",
             v("modelName", "xsd:string", "m") +
             v("updateURL", "xsd:anyURI", "u") +
             v("manifestURL", "xsd:anyURI", "m") +
             v("backoffInterval", "xsd:int", 60), {},
             "Update/manifestURL is out of order"),
            ("unknown vendor member", NS_CFG, "GetLocation",
             v("modelName", "xsd:string", "x"), {},
             "GetLocation/modelName is not a member"),
            ("missing integer member", NS_SWU, "Update",
             UPDATE.replace(v("backoffInterval", "xsd:int", 60), ""), {},
             "Update/backoffInterval is missing"),
            ("wrong SOAPAction", NS_CFG, "GetLocation", "",
             {"action": "%s#GetModelName" % NS_CFG}, "SOAPAction"),
            ("SOAP 1.1 as text/plain", NS_TDS, "GetDNS", "",
             {"ctype": "text/plain"}, "Content-Type 'text/plain'"),
            ("SOAP 1.2 envelope as text/xml", NS_TDS, "GetDNS", "",
             {"ctype": "text/xml; charset=utf-8", "version": "1.2"},
             "does not fit a SOAP 1.2 envelope"),
            ("SOAP 1.1 envelope as SOAP 1.2", NS_CFG, "GetLocation", "",
             {"ctype": "application/soap+xml"}, "does not fit a SOAP 1.1"),
        ]
        for name, ns, op, inner, kw, reason in cases:
            with self.subTest(name):
                r = self.call(ns, op, inner, **kw)
                self.assertEqual(r.status, 500, r.text)
                code = ("SOAP-ENV:Sender" if kw.get("version") == "1.2"
                        else "<faultcode>SOAP-ENV:Client</faultcode>")
                self.assertIn(code, r.text)
                # logged before the answer went out
                entry = self.dev.requests(operation=op)[-1]
                self.assertIn(reason, entry.get("shape_error", ""))
                self.assertIn(reason, r.text.replace("&#x27;", "'"))

    def test_lenient_device_takes_mis_shapes(self):
        self.dev.ctl("set", values={"strict": False})
        try:
            r = self.call(NS_CFG, "GetLocation", "<ns1:modelName/>",
                          ctype="text/plain")
            self.assertEqual(r.status, 200, r.text)
        finally:
            self.dev.ctl("set", values={"strict": True})

    def test_search_checked_byte_for_byte(self):
        odd = labtest.M_SEARCH.replace(b"MX: 3", b"MX: 2")
        for payload, error in ((labtest.M_SEARCH, None),
                               (odd, "byte 25 is b'2', not b'3'")):
            with self.subTest(error=error):
                got = [s for _, s in labtest.ssdp_search(
                    "127.0.0.1", 0.3, payload) if s[0] == "127.0.0.4"]
                self.assertEqual(len(got), 1)      # answered either way
                entry = labtest.read_log(self.dev.log, "ssdp")[-1]
                self.assertEqual(entry.get("shape_error"), error and
                                 entry["shape_error"])
                if error:
                    self.assertIn(error, entry["shape_error"])


def named(node, name):
    return [n for n in node.iter() if n.tag.rsplit("}", 1)[-1] == name]


def kids(node):
    return [n.tag.rsplit("}", 1)[-1] for n in node]


class AnswerVariants(unittest.TestCase):
    """Each variant read back with Python's own XML parser."""

    def test_variants(self):
        loc = "http://%s:49152/description.xml" % A2
        ns_of = lambda n: n.tag[1:].split("}")[0]  # noqa: E731
        cases = [
            ("location_absent", NS_CFG, "GetLocation",
             lambda r: named(r, "GetLocationResponse") and
             not named(r, "location")),
            ("location_empty", NS_CFG, "GetLocation",
             lambda r: not named(r, "location")[0].text),
            ("location_prefixed", NS_CFG, "GetLocation",
             lambda r: named(r, "location")[0].text == loc and
             ns_of(named(r, "location")[0]) == NS_CFG and named(r, "extra")),
            ("no_module_catalog", NS_SWU, "GetModules",
             lambda r: named(r, "GetModulesResponse") and
             not named(r, "moduleCatalog")),
            ("no_package_version", NS_SWU, "GetModules",
             lambda r: named(r, "moduleCatalog") and
             not named(r, "packageVersion")),
            ("catalog_prefixed", NS_SWU, "GetModules",
             lambda r: ns_of(named(r, "packageVersion")[0]) == NS_SWU),
            ("catalog_reordered", NS_SWU, "GetModules",
             lambda r: kids(named(r, "moduleCatalog")[0])[0] ==
             "packageVersion"),
            ("catalog_extra_child", NS_SWU, "GetModules",
             lambda r: kids(named(r, "moduleCatalog")[0])[:2] ==
             ["vendorInfo", "modules"]),
            ("catalog_not_integer", NS_SWU, "GetModules",
             lambda r: named(r, "failInterval")[0].text == "soon"),
            ("no_interface", NS_TDS, "GetNetworkInterfaces",
             lambda r: kids(named(r, "GetNetworkInterfacesResponse")[0]) ==
             []),
            ("no_ipv4", NS_TDS, "GetNetworkInterfaces",
             lambda r: named(r, "NetworkInterfaces") and
             not named(r, "IPv4")),
            ("dhcp_without_fromdhcp", NS_TDS, "GetNetworkInterfaces",
             lambda r: named(r, "DHCP")[0].text == "true" and
             not named(r, "FromDHCP") and not named(r, "Manual")),
            ("static_without_manual", NS_TDS, "GetNetworkInterfaces",
             lambda r: named(r, "DHCP")[0].text == "false" and
             not named(r, "Manual")),
            ("prefix_above_32", NS_TDS, "GetNetworkInterfaces",
             lambda r: named(r, "PrefixLength")[0].text == "33"),
            ("two_interfaces", NS_TDS, "GetNetworkInterfaces",
             lambda r: [n.get("token") for n in named(
                 r, "NetworkInterfaces")] == ["eth0", "eth1"]),
            ("interface_prefixed_reordered", NS_TDS, "GetNetworkInterfaces",
             lambda r: kids(named(r, "Config")[0]) == ["DHCP", "Manual"] and
             kids(named(r, "Manual")[0]) == ["PrefixLength", "Address"]),
            ("no_dns_information", NS_TDS, "GetDNS",
             lambda r: not named(r, "DNSInformation")),
            ("no_network_gateway", NS_TDS, "GetNetworkDefaultGateway",
             lambda r: not named(r, "NetworkGateway")),
            ("must_understand", NS_CFG, "GetLocation",
             lambda r: named(r, "Session")[0].get(
                 "{%s}mustUnderstand" % labtest.S11) == "1" and
             named(r, "location")[0].text == loc),
            ("soap12", NS_SWU, "GetModules",
             lambda r: ns_of(r) == labtest.S12 and
             named(r, "packageVersion")),
            ("receiver_fault_env", NS_TDS, "GetDNS",
             lambda r: ns_of(r) == labtest.S12 and
             named(r, "Value")[0].text == "env:Receiver"),
            ("server_fault_s", NS_CFG, "GetLocation",
             lambda r: named(r, "faultcode")[0].text == "s:Server"),
        ]
        for variant, ns, op, check in cases:
            with self.subTest(variant):
                OPEN.ctl("answer", variant=variant, count=1)
                r = soap(A2, 49152, ns, op)
                root = ET.fromstring(r.body)
                self.assertTrue(check(root), r.text)
                fault = variant.endswith(("_env", "_s"))
                self.assertEqual(r.status, 500 if fault else 200)
                prefix = variant.rsplit("_", 1)[1] if fault else "SOAP-ENV"
                self.assertTrue(r.text.split("\n", 1)[1].startswith(
                    "<%s:Envelope" % prefix), r.text)
                self.assertEqual("soap+xml" in r.headers["Content-Type"],
                                 variant in ("soap12", "receiver_fault_env"))
                self.assertEqual(OPEN.requests(operation=op)[-1]["answer"],
                                 variant)
                # count=1: the next call gets the device's own answer
                soap(A2, 49152, ns, op)
                self.assertNotIn("answer", OPEN.requests(operation=op)[-1])

    def test_custom_answer_and_unknown_variant(self):
        OPEN.ctl("answer", op="GetDNS", count=1, status=200,
                 inner="<tds:DNSInformation><tt:FromDHCP>maybe</tt:FromDHCP>"
                       "</tds:DNSInformation>")
        r = soap(A2, 80, NS_TDS, "GetDNS")
        self.assertEqual(named(ET.fromstring(r.body), "FromDHCP")[0].text,
                         "maybe")
        with self.assertRaisesRegex(RuntimeError, "no_dns_information"):
            OPEN.ctl("answer", variant="nonsense")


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
                                     mac="02:4F:56:00:00:09",
                                     dns_gateway_apply="reboot", **NO_LOGIN)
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
            labtest.until_state(dev, reboots=1)
            self.assertEqual(labtest.connect_result("127.0.0.10", 80), 0)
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
            labtest.until_state(dev, reboots=2)
            self.assertEqual(labtest.connect_result(a, 80), 0)
            self.assertNotIn("10.9.9.9", soap(a, 80, NS_TDS, "GetDNS").text)
            self.assertEqual(dev.state()["reboots"], 2)
        finally:
            if os.environ.get("FAKEDEV_DEBUG"):
                print(open(dev.log).read()[-3000:])
            dev.stop()


def upload(addr, script, auth=None):
    body = "encoded_file=" + urllib.parse.quote(
        base64.b64encode(script.encode()).decode(), safe="")
    return http(addr, 80, "POST", "/inject.cgi", body.encode(), auth=auth)


class Behaviour(unittest.TestCase):
    """What the program's flow relies on, on one device per test."""

    def device(self, n, **settings):
        dev = labtest.LoopbackDevice("127.0.0.%d" % n, reboot_seconds=20,
                                     mac="02:4F:56:00:01:%02X" % n,
                                     **dict(NO_LOGIN, **settings))
        self.addCleanup(dev.stop)
        return dev

    def test_dns_and_gateway_at_once(self):
        dev = self.device(40)
        self.assertEqual(soap(dev.address, 80, NS_TDS, "SetDNS",
                              SET_DNS).status, 200)
        self.assertEqual(soap(dev.address, 80, NS_TDS,
                              "SetNetworkDefaultGateway",
                              SET_GATEWAY).status, 200)
        self.assertIn("<tt:IPv4Address>10.0.0.53</tt:IPv4Address>",
                      soap(dev.address, 80, NS_TDS, "GetDNS").text)
        self.assertEqual(tag(soap(dev.address, 80, NS_TDS,
                                  "GetNetworkDefaultGateway").text,
                             "IPv4Address"), "127.0.0.1")
        self.assertEqual(dev.state()["reboots"], 0)

    def test_rename_through_the_script(self):
        dev = self.device(41, script_reboot_seconds=10)
        r = upload(dev.address, '-- name\nsetFriendlyName("Hall \\"A\\" '
                                '\\195\\169")\n')
        self.assertEqual(r.status, 200)
        self.assertEqual(dev.requests(operation="inject")[-1]["new_name"],
                         'Hall "A" \u00e9')
        # the short reboot after the script, then the new name
        labtest.until_state(dev, reboots=1)
        r = http(dev.address, 49152, "GET", "/description.xml")
        self.assertEqual(tag(r.text, "friendlyName"), 'Hall "A" \u00e9')
        upload(dev.address, 'print("no name here")')
        self.assertNotIn("new_name", dev.requests(operation="inject")[-1])

    def test_factory_default_keeps_firmware_and_switches(self):
        dev = self.device(42, name="Start", username="u", password="p",
                          dns=["10.0.0.1"])
        auth = ("u", "p")
        switches = {"firmware_version": "2.0.1", "update_outcome": "old",
                    "login_mode": "cookie", "jpeg_mode": "html"}
        dev.ctl("set", values=dict(switches, name="Renamed",
                                   password="changed"))
        dev.ctl("fault", op="GetLocation", action="http500", after=5)
        soap(dev.address, 80, NS_TDS, "SetDNS", SET_DNS, auth=("u",
                                                               "changed"))
        r = soap(dev.address, 80, NS_TDS, "SetSystemFactoryDefault",
                 "<ns3:FactoryDefault>Hard</ns3:FactoryDefault>",
                 auth=("u", "changed"))
        self.assertEqual(r.status, 200)
        state = labtest.until_state(dev, reboots=1)
        self.assertEqual({k: state["state"][k] for k in switches}, switches)
        self.assertEqual([f["op"] for f in state["faults"]], ["GetLocation"])
        self.assertEqual((state["state"]["name"], state["state"]["dns"]),
                         ("Start", ["10.0.0.1"]))
        self.assertEqual(tag(soap(dev.address, 80, NS_SWU, "GetModules",
                                  auth=auth).text, "packageVersion"), "2.0.1")

    def test_counted_refusal_then_accept(self):
        dev = self.device(43)
        for _ in range(2):      # twice: a second count starts afresh
            dev.ctl("refuse", port=80, count=3)
            self.assertEqual(dev.state()["refusing"], {"80": 3})
            # one attempt right after the other: no gap for the port to open
            got = [labtest.connect_result(dev.address, 80) for _ in range(4)]
            self.assertEqual(got, [errno.ECONNREFUSED] * 3 + [0])
            self.assertEqual(soap(dev.address, 80, NS_CFG,
                                  "GetLocation").status, 200)
            self.assertEqual(dev.state()["refusing"], {})
        self.assertEqual([e["left"] for e in dev.events("refused")],
                         [2, 1, 0] * 2)
        # without a count the port stays closed
        dev.ctl("refuse", port=80)
        self.assertEqual([labtest.connect_result(dev.address, 80)
                          for _ in range(3)], [errno.ECONNREFUSED] * 3)

    def test_reset_sends_rst_without_fin(self):
        dev = self.device(44)
        dev.ctl("fault", op="GetLocation", action="reset")
        with socket.create_connection((dev.address, 80), 2) as s:
            body = labtest.envelope(NS_CFG, "GetLocation")
            s.sendall(b"POST /control/OrvaneConfiguration-1 HTTP/1.1\r\n"
                      b"Content-Type: text/xml\r\nContent-Length: %d\r\n"
                      b"\r\n%s" % (len(body), body))
            # a FIN first would read as b"" (end of stream)
            with self.assertRaises(ConnectionResetError):
                s.recv(100)

    def test_network_change_variants(self):
        iface = SET_INTERFACES.replace("127.0.0.4", "%s")
        cases = [("now", 45, 145), ("now_drop", 46, 146)]
        for mode, old, new in cases:
            with self.subTest(mode):
                dev = self.device(old, interface_apply=mode)
                a, b = dev.address, "127.0.0.%d" % new
                if mode == "now":
                    r = soap(a, 80, NS_TDS, "SetNetworkInterfaces", iface % b)
                    self.assertIn("RebootNeeded>false<", r.text)
                else:
                    with self.assertRaises((ConnectionError, OSError)):
                        soap(a, 80, NS_TDS, "SetNetworkInterfaces", iface % b)
                self.assertTrue(wait_for(
                    lambda: labtest.connect_result(b, 80) == 0, 3))
                self.assertNotEqual(labtest.connect_result(a, 80), 0)
                self.assertEqual(dev.state()["reboots"], 0)
                self.assertIn("<tt:MTU>1450</tt:MTU>",
                              soap(b, 80, NS_TDS, "GetNetworkInterfaces").text)
        # come back somewhere else after the next reboot
        dev = self.device(47, next_boot_address="127.0.0.147")
        soap(dev.address, 80, NS_TDS, "SystemReboot")
        labtest.until_state(dev, reboots=1)
        self.assertEqual(labtest.connect_result("127.0.0.147", 80), 0)
        self.assertIsNone(dev.state()["state"]["next_boot_address"])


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
        inner = update_request(
            "%sManifest.xml?filePath=/x/Firmware/QN210-1.7.0" % base,
            "%s%s?filePath=/x/Firmware" % (base, package))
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
                                             reboot_seconds=20,
                                             firmware_version="1.6.0",
                                             **NO_LOGIN, **settings)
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
        labtest.until_state(OPEN)
        self.assertEqual(labtest.connect_result(A2, 80), 0)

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
