#!/usr/bin/python3
"""The lab routes as cameras do.

Run by scripts/lab with a router (see tests/fakedev/CMakeLists.txt), with
and without address translation:
  --devices 5 --router 10.78.0 --behind-router 3,4,5 --router-gateway 3,5
  --device-set 1 prefix=16 [--router-nat]
Device 1 reports a /16 on the program's bridge, device 2 a /24 without a
gateway; behind the router devices 3 and 5 have the router as their gateway,
device 4 has none. A device answers a peer outside its subnet only through a
gateway in its subnet; the router's address translation makes the program a
peer on the far link.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import labtest  # noqa: E402
from labtest import NS_CFG, NS_TDS, wait_for  # noqa: E402

LAB = os.environ.get("LAB_DIR")
ADDRS = os.environ.get("LAB_DEVICE_ADDRS", "").split()
PROGRAM = os.environ.get("LAB_PROGRAM_ADDR")
ROUTER = os.environ.get("LAB_ROUTER_ADDR")
ROUTER_FAR = os.environ.get("LAB_ROUTER_FAR_ADDR")
NAT = os.environ.get("LAB_ROUTER_NAT") == "1"
LOGIN = labtest.program_login()


def ctl(i, cmd, **kw):
    return labtest.ctl(os.path.join(LAB, "dev%d" % i, "control.sock"),
                       cmd, **kw)


class Device:
    """What labtest.until_state reads: device i's state."""

    def __init__(self, i):
        self.i = i

    def state(self):
        return ctl(self.i, "get")


def reboot(i, addr):
    """Reboots device i through its present address and waits until it
    answers again."""
    reboots = ctl(i, "get")["reboots"]
    soap(addr, "SystemReboot")
    labtest.until_state(Device(i), reboots=reboots + 1)


def net(i):
    """The addresses on device i's interface and its default route."""
    reply = ctl(i, "net")
    return reply["addresses"], reply["default_via"]


def soap(addr, op, inner=""):
    return labtest.soap(addr, 80, NS_TDS, op, inner, auth=LOGIN)


def echo(addr, source=None):
    cmd = ["ping", "-n", "-c", "1", "-W", "1", addr]
    if source:
        cmd[1:1] = ["-I", source]
    return subprocess.run(cmd, capture_output=True).returncode == 0


def interface(address, prefix):
    return ('<m:InterfaceToken>eth0</m:InterfaceToken>'
            '<m:NetworkInterface><tt:MTU>1450</tt:MTU><tt:IPv4>'
            '<tt:Enabled>true</tt:Enabled><tt:Manual>'
            '<tt:Address>%s</tt:Address><tt:PrefixLength>%d'
            '</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP>'
            '</tt:IPv4></m:NetworkInterface>' % (address, prefix))


def gateway(address):
    return ('<m:IPv4Address>%s</m:IPv4Address>' % address) if address else ""


def clients(i):
    return {r["client"].rsplit(":", 1)[0] for r in labtest.read_log(
        os.path.join(LAB, "dev%d" % i, "requests.jsonl"), "request")}


class BehindTheRouter(unittest.TestCase):
    def test_who_answers_through_the_router(self):
        # (device, answers): with a gateway in its subnet a device answers
        # the program's own address; without one only the translated one
        for i, answers in ((3, True), (4, NAT)):
            addr = ADDRS[i - 1]
            with self.subTest(device=i, nat=NAT):
                self.assertEqual(echo(addr), answers)
                if answers:
                    r = labtest.soap(addr, 80, NS_CFG, "GetLocation",
                                     auth=LOGIN)
                    self.assertEqual(r.status, 200)
                    self.assertEqual(clients(i),
                                     {ROUTER_FAR if NAT else PROGRAM})
                else:
                    self.assertNotEqual(labtest.connect_result(addr, 80), 0)
                    self.assertEqual(net(i), (["%s/24" % addr], None))


class OnTheLink(unittest.TestCase):
    def test_the_reported_mask_is_on_the_wire(self):
        # a peer in 10.77.5.0/24 on the same link: inside device 1's /16,
        # outside device 2's /24 (which has no gateway to answer through)
        self.assertEqual(net(1), (["%s/16" % ADDRS[0]], None))
        self.assertEqual(net(2), (["%s/24" % ADDRS[1]], None))
        other = "10.77.5.1"
        subprocess.run(["ip", "addr", "add", other + "/24", "dev", "labbr0"],
                       check=True)
        try:
            self.assertTrue(echo(ADDRS[0], source=other))
            self.assertFalse(echo(ADDRS[1], source=other))
        finally:
            subprocess.run(["ip", "addr", "del", other + "/24", "dev",
                            "labbr0"], check=True)

    def test_default_route_only_through_a_gateway_in_the_subnet(self):
        addr = ADDRS[1]
        # (gateway sent, default route, when the gateway takes effect)
        rows = (
            (ROUTER, ROUTER, "now"),
            ("10.77.5.254", None, "now"),      # outside the /24
            (ROUTER, ROUTER, "now"),
            ("10.77.0.255", None, "now"),      # the subnet's broadcast
            (ROUTER, ROUTER, "now"),
            ("0.0.0.0", None, "now"),
            (ROUTER, ROUTER, "now"),
            ("", None, "now"),                  # no gateway at all
            (ROUTER, ROUTER, "reboot"),
            ("10.77.5.254", None, "reboot"),
        )
        try:
            for sent, via, applied in rows:
                with self.subTest(gateway=sent, applied=applied):
                    ctl(2, "set", values={"dns_gateway_apply": applied})
                    before = net(2)[1]
                    r = soap(addr, "SetNetworkDefaultGateway", gateway(sent))
                    self.assertEqual(r.status, 200)
                    if applied == "reboot":
                        # the route stays as it was until the reboot
                        self.assertEqual(net(2)[1], before)
                        reboot(2, addr)
                    self.assertEqual(net(2), (["%s/24" % addr], via))
        finally:
            ctl(2, "set", values={"dns_gateway_apply": "now",
                                  "gateway": ""})


@unittest.skipIf(NAT, "with address translation a device answers the "
                 "router without any route: only the lab without it shows "
                 "the default route at work")
class Moves(unittest.TestCase):
    def test_a_move_re_evaluates_the_default_route(self):
        # device 5 behind the router, gateway the router's far address
        home = ADDRS[4]
        far = home.rsplit(".", 1)[0]
        try:
            self.assertEqual(net(5), (["%s/24" % home], ROUTER_FAR))
            # the address at the reboot: the link came down and back up,
            # and the route with it
            new = far + ".40"
            self.assertEqual(soap(home, "SetNetworkInterfaces",
                                  interface(new, 24)).status, 200)
            reboot(5, home)
            self.assertEqual(net(5), (["%s/24" % new], ROUTER_FAR))
            self.assertTrue(echo(new))
            # at once, wider mask: the old address went and took the route
            ctl(5, "set", values={"interface_apply": "now"})
            newer = far + ".41"
            r = soap(new, "SetNetworkInterfaces", interface(newer, 16))
            self.assertIn("RebootNeeded>false<", r.text)
            self.assertTrue(wait_for(lambda: net(5)[0] == [newer + "/16"],
                                     5, 0.05))
            self.assertEqual(net(5)[1], ROUTER_FAR)
            self.assertTrue(echo(newer))
            # at once, out of the gateway's subnet: no default route
            gone = "10.79.0.41"
            soap(newer, "SetNetworkInterfaces", interface(gone, 24))
            self.assertTrue(wait_for(lambda: net(5)[0] == [gone + "/24"],
                                     5, 0.05))
            self.assertEqual(net(5)[1], None)
        finally:
            ctl(5, "set", values={"interface_apply": "reboot"})
            ctl(5, "move", address=home, prefix=24)
        self.assertEqual(net(5), (["%s/24" % home], ROUTER_FAR))
        self.assertTrue(echo(home))


if __name__ == "__main__":
    if not LAB or not ROUTER or len(ADDRS) < 5:
        sys.exit("lab_routing.py: run me with scripts/lab --devices 5 "
                 "--router A.B.C ... (see the head of this file)")
    unittest.main(verbosity=2)
