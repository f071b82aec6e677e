#!/usr/bin/python3
"""Simulated camera / encoder for the tests.

One process is one device listening on one IPv4 address.  It answers SSDP
searches, serves its UPnP description, the two vendor SOAP services, the
ONVIF device service and the small web interface (snapshot, login form,
script upload), logs every request as one JSON line and takes orders on a
control socket (JSON lines over a unix socket).

Standard library only, so that it shares nothing with the program's own
SOAP bindings.  See README.md beside this file.
"""

import argparse
import base64
import copy
import ctypes
import datetime
import hashlib
import http.client
import http.server
import io
import json
import os
import random
import re
import select
import signal
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape as xml_escape

# ---------------------------------------------------------------------------
# Constants

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
BASIC_DEVICE = "urn:schemas-upnp-org:device:Basic:1"

NS_S11 = "http://schemas.xmlsoap.org/soap/envelope/"
NS_S12 = "http://www.w3.org/2003/05/soap-envelope"
NS_TDS = "http://www.onvif.org/ver10/device/wsdl"
NS_TT = "http://www.onvif.org/ver10/schema"
NS_TER = "http://www.onvif.org/ver10/error"
NS_WSSE = ("http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-secext-1.0.xsd")
NS_CFG = "urn:schemas-orvane-com:service:OrvaneConfiguration:1"
NS_SWU = "urn:schemas-orvane-com:service:SoftwareUpdate:1"

PATH_ONVIF = "/onvif/services"
PATH_ONVIF_ALIASES = ("/onvif/services", "/onvif/device_service")
PATH_CFG = "/control/OrvaneConfiguration-1"
PATH_SWU = "/control/SoftwareUpdate-1"
SOAP_PATHS = {PATH_ONVIF: NS_TDS, "/onvif/device_service": NS_TDS,
              PATH_CFG: NS_CFG, PATH_SWU: NS_SWU}
CFG_OPS = ("GetLocation", "SetDescription", "SetConfiguration",
           "ResetConfiguration", "Restart", "GetConfiguration", "GetModelName",
           "GetModelNumber", "ResetSecurity", "ResetSynced", "IsRegistered")
SWU_OPS = ("Update", "GetModules")
NS_XSD = "http://www.w3.org/2001/XMLSchema"
NS_XSI = "http://www.w3.org/2001/XMLSchema-instance"

# The search the program sends, byte for byte (121 bytes).
M_SEARCH = (b"M-SEARCH * HTTP/1.1\r\nMX: 3\r\nHOST: 239.255.255.250:1900\r\n"
            b"MAN: \"ssdp:discover\"\r\n"
            b"ST: urn:schemas-upnp-org:device:Basic:1\r\n\r\n")


# ---------------------------------------------------------------------------
# Request shapes, checked in strict mode. A member is one element of a
# sequence: its local name, its namespace ("" = unqualified), how often it may
# stand there, what it holds ("text", "int", "bool", "any", "ssdp" or a list
# of members) and, for the vendor services, the xsi:type it must carry.

class Member:
    def __init__(self, name, ns, content="text", least=1, most=1,
                 xsi=None):
        self.name, self.ns, self.content = name, ns, content
        self.least, self.most, self.xsi = least, most, xsi


MANY = None


def _tt(name, content="text", least=1, most=1):
    return Member(name, NS_TT, content, least, most)


def _tds(name, content="text", least=1, most=1):
    return Member(name, NS_TDS, content, least, most)


_PREFIXED_IPV4 = [_tt("Address"), _tt("PrefixLength", "int")]
_IP_ADDRESS = [_tt("Type"), _tt("IPv4Address", least=0),
               _tt("IPv6Address", least=0)]
_IPV4_SET = [_tt("Enabled", "bool", 0), _tt("Manual", _PREFIXED_IPV4, 0, MANY),
             _tt("DHCP", "bool", 0)]
_INTERFACE_SET = [_tt("Enabled", "bool", 0), _tt("Link", "any", 0),
                  _tt("MTU", "int", 0), _tt("IPv4", _IPV4_SET, 0),
                  _tt("IPv6", "any", 0), _tt("Extension", "any", 0)]
ONVIF_SHAPES = {
    "GetNetworkInterfaces": [], "GetNetworkDefaultGateway": [], "GetDNS": [],
    "SystemReboot": [], "GetDeviceInformation": [],
    "GetSystemDateAndTime": [], "GetHostname": [],
    "GetCapabilities": [_tds("Category", least=0, most=MANY)],
    "GetServices": [_tds("IncludeCapability", "bool")],
    "SetNetworkInterfaces": [_tds("InterfaceToken"),
                             _tds("NetworkInterface", _INTERFACE_SET)],
    "SetDNS": [_tds("FromDHCP", "bool"), _tds("SearchDomain", least=0,
                                               most=MANY),
               _tds("DNSManual", _IP_ADDRESS, 0, MANY)],
    "SetNetworkDefaultGateway": [_tds("IPv4Address", least=0, most=MANY),
                                 _tds("IPv6Address", least=0, most=MANY)],
    "SetSystemFactoryDefault": [_tds("FactoryDefault")],
}


def _v(name, xsd_type, least=0, content=None, type_ns=NS_XSD):
    content = content or {"int": "int", "boolean": "bool"}.get(xsd_type,
                                                               "text")
    return Member(name, "", content, least, 1, (type_ns, xsd_type))


# Strings may be left out (a NULL string is not written); integers and the
# required boolean are always written.
_MODEL = _v("modelName", "string")
_THREAD_POOL = [_v(n, "int", 1) for n in ("minThreads", "maxThreads",
                                          "jobsPerThread", "threadIdleTime")]
_ORVANE_CONFIG = [
    _v("renewInterval", "int", 1), _v("startupInterval", "int", 1),
    _v("ntpAddress", "string"), _v("shutdownWatchdogTimeout", "boolean", 1),
    _v("isDefault", "boolean"), _v("allowSystemUpdate", "boolean"),
    _v("isSynced", "boolean"), _v("dstChangeTime", "string"),
    _v("dstOffset", "int"), _v("gmtOffset", "int"),
    _v("ssdp", "SSDP", 0, "ssdp", NS_CFG),
    _v("threadPool", "ThreadPool", 0, _THREAD_POOL, NS_CFG)]
VENDOR_SHAPES = {
    "GetLocation": [], "ResetConfiguration": [], "GetConfiguration": [],
    "GetModelName": [], "GetModelNumber": [], "IsRegistered": [],
    "SetDescription": [_v("location", "anyURI"), _v("actionVersion",
                                                    "string")],
    "SetConfiguration": [_MODEL, _v("orvaneConfig", "OrvaneConfig", 0,
                                    _ORVANE_CONFIG, NS_CFG)],
    "Restart": [_MODEL], "ResetSecurity": [_MODEL], "ResetSynced": [_MODEL],
    "Update": [_MODEL, _v("manifestURL", "anyURI"), _v("updateURL", "anyURI"),
               _v("backoffInterval", "int", 1)],
    "GetModules": [],
}
SSDP_ATTRIBUTES = ("ttl", "in", "out", "search")


def qualified(name):
    return ("{%s}%s" % name) if name[0] else name[1]


def check_members(node, members, where, prefixes):
    """Why node's children do not follow members, or None."""
    kids = [k for k in node if isinstance(k.tag, str)]
    names = [m.name for m in members]
    i = 0
    missing = None
    for member in members:
        seen = 0
        while i < len(kids) and local_name(kids[i].tag) == member.name:
            kid = kids[i]
            path = "%s/%s" % (where, member.name)
            if namespace_of(kid.tag) != member.ns:
                return ("%s is in namespace %r, not %r"
                        % (path, namespace_of(kid.tag) or "(none)",
                           member.ns or "(none)"))
            why = check_value(kid, member, path, prefixes)
            if why:
                return why
            seen += 1
            i += 1
            if member.most is not None and seen > member.most:
                return "%s stands more than %d time(s)" % (path, member.most)
        if seen < member.least:
            missing = "%s/%s is missing" % (where, member.name)
            break
    if i < len(kids):
        name = local_name(kids[i].tag)
        if name in names:
            return ("%s/%s is out of order (expected order: %s)"
                    % (where, name, ", ".join(names)))
        if missing is None:
            return "%s/%s is not a member (members: %s)" % (
                where, name, ", ".join(names) or "none")
    return missing


def check_value(node, member, path, prefixes):
    if member.xsi is not None:
        given = node.get("{%s}type" % NS_XSI)
        if given is None:
            return "%s has no xsi:type (expected %s)" % (path,
                                                        member.xsi[1])
        prefix, _, local = given.rpartition(":")
        if (prefixes.get(prefix), local) != member.xsi:
            return "%s has xsi:type %r, not %s" % (path, given,
                                                   qualified(member.xsi))
    content = member.content
    if isinstance(content, list):
        return check_members(node, content, path, prefixes)
    if content == "any":
        return None
    if len([k for k in node if isinstance(k.tag, str)]):
        return "%s holds elements where text is due" % path
    text = (node.text or "").strip()
    if content == "int" and not re.fullmatch(r"[+-]?\d+", text):
        return "%s: %r is no integer" % (path, text)
    if content == "bool" and text not in ("true", "false", "1", "0"):
        return "%s: %r is no boolean" % (path, text)
    if content == "ssdp":
        for attr in node.attrib:
            if namespace_of(attr) != NS_XSI and \
                    attr not in SSDP_ATTRIBUTES:
                return "%s has an unknown attribute %r" % (path, attr)
    return None


def namespace_prefixes(body):
    """Every prefix declared in the document (the last declaration wins)."""
    found = {}
    try:
        for _, (prefix, uri) in ET.iterparse(io.BytesIO(body),
                                             events=("start-ns",)):
            found[prefix] = uri
    except ET.ParseError:
        pass
    return found

DEFAULTS = {
    # identity
    "name": "Orvane Camera",
    "kind": "camera",            # camera | encoder | domaris | qrz | other
    "manufacturer": "Orvane",
    "manufacturer_url": "http://www.orvane.example/",
    "model_name": "QN210",
    "model_number": "QN210-1",
    "model_description": None,   # None: derived from "kind"
    "serial": "SN000001",
    "mac": "02:4F:56:00:00:01",
    "udn": None,                 # None: derived from the MAC address
    "firmware_version": "1.7.0",  # 1.7 and later: the refresh reads the network
    "platform": "linux",
    "os": "Linux 4.9",
    "fail_interval": 0,
    "force_update": 0,
    "result_url": "",
    "is_registered": 1,
    # credentials ("" and "" = no check; None = the program's default login,
    # read from data/Ovexa.xml)
    "username": None,
    "password": None,
    # network settings
    "address": "127.0.0.2",
    "prefix": 24,
    "dhcp": False,
    "dhcp_address": None,        # address taken when DHCP is on (None: keep)
    "dhcp_prefix": None,
    "gateway": "",
    "dns_from_dhcp": False,
    "dns": [],
    "dhcp_dns": [],
    "interface_token": "eth0",
    "mtu": 1500,
    "hostname": "orvane-device",
    # listeners
    "port": 49152,               # the device's own port (description, SOAP)
    "soap_ports": [49152, 80],   # ports on which the SOAP paths answer
    "http_port": 80,
    "https_port": 443,
    "https": True,
    "extra_ports": [],
    "description_port": None,    # None: "port"
    "description_path": "/description.xml",
    "description_extra": {},     # further elements inside <device>
    "description_override": None,
    "mac_tag": "macAddress",
    # web interface
    "login_mode": "none",        # none | cookie
    "login_reject_status": 403,
    "session_cookie": "PHPSESSID",
    "jpeg_mode": "jpeg",         # jpeg | empty | html
    "jpeg_width": 64,
    "jpeg_height": 48,
    # SOAP
    "strict": True,              # check every request's shape (see README)
    "dns_gateway_apply": "now",  # now | reboot
    "interface_apply": "reboot",  # reboot | now | now_drop
    "next_boot_address": None,   # address taken at the next reboot
    "icmp_echo": True,           # False: no echo answers, TCP still answers
    "name_pattern": None,        # None: NAME_PATTERN
    "script_reboot_seconds": 0,  # a reboot after each script upload
    "hang_seconds": 600,         # real seconds a "hang" fault holds on
    # reboot and update (device seconds, see --time-scale)
    "reboot_seconds": 30,
    "update_delay_seconds": 1,
    "update_outcome": "new",     # new | old | fail_fetch | new_address
    "update_version": None,      # None: the manifest's packageVersion
    "update_new_address": None,
    "fetch_timeout_seconds": 10,  # real seconds
    # SSDP
    "ssdp": True,
    "ssdp_variant": "normal",    # normal | lowercase | no_port | hostname |
                                 # oversized | empty | nul | silent
    "ssdp_size": 2048,
    "ssdp_repeat": 1,
    "ssdp_max_delay_ms": 50,
    "ssdp_location": None,
    # vendor configuration service
    "vendor_config": {
        "renewInterval": 1800, "startupInterval": 10, "ntpAddress": "",
        "shutdownWatchdogTimeout": False, "isDefault": True,
        "allowSystemUpdate": True, "isSynced": False,
        "dstChangeTime": "", "dstOffset": 0, "gmtOffset": 0,
        "ssdp": {"text": SSDP_GROUP, "ttl": 4, "in": True, "out": True,
                 "search": True},
        "threadPool": {"minThreads": 2, "maxThreads": 12,
                       "jobsPerThread": 10, "threadIdleTime": 5000},
    },
    # overrides applied on a factory reset (on top of the starting state)
    "factory": {},
}

KIND_DESCRIPTIONS = {
    "camera": "Orvane Network Camera",
    "encoder": "Orvane Video Encoder",
    "domaris": "Domaris Dome",
    "qrz": "QRZ Streamer",
    "other": "Orvane Accessory",
}

NETWORK_KEYS = ("dhcp", "address", "prefix", "gateway", "dns_from_dhcp",
                "dns", "mtu")
# What a factory default gives back; everything else stays as it was.
FACTORY_RESTORES = NETWORK_KEYS + ("hostname", "username", "password", "name",
                                   "vendor_config")


STRING_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            os.pardir, os.pardir, "data", "Ovexa.xml")


def program_default_login(path=STRING_TABLE):
    """The login the program tries on a new device, from its string table,
    so that the devices follow the program's file rather than a copy."""
    root = ET.parse(path).getroot()
    found = {}
    for key in ("DeviceDefaultUserName", "DeviceDefaultPassword"):
        node = root.find(".//ControllerModule/%s" % key)
        if node is None:
            raise SystemExit("fakedev: %s has no ControllerModule/%s"
                             % (path, key))
        found[key] = node.text or ""
    return found["DeviceDefaultUserName"], found["DeviceDefaultPassword"]


def now_iso():
    return datetime.datetime.now().isoformat(timespec="milliseconds")


def local_name(tag):
    return tag.rsplit("}", 1)[-1] if tag.startswith("{") else tag


def namespace_of(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def prefix_to_mask(prefix):
    bits = (0xFFFFFFFF << (32 - prefix)) & 0xFFFFFFFF if prefix else 0
    return socket.inet_ntoa(struct.pack("!I", bits))


def ipv4_int(text):
    return struct.unpack("!I", socket.inet_aton(text))[0]


def gateway_on_link(address, prefix, gateway):
    """The gateway a device routes through: one that lies in its own subnet
    (and is not its own address); None for no default route, as for a
    gateway outside the subnet, "0.0.0.0" or none."""
    if not is_ipv4(gateway or "") or gateway == "0.0.0.0" or \
            gateway == address or not is_ipv4(address):
        return None
    bits = (0xFFFFFFFF << (32 - int(prefix))) & 0xFFFFFFFF
    if ipv4_int(gateway) & bits != ipv4_int(address) & bits:
        return None
    host = ipv4_int(gateway) & ~bits & 0xFFFFFFFF
    if int(prefix) <= 30 and host in (0, ~bits & 0xFFFFFFFF):
        return None     # the subnet's network or broadcast address
    return gateway


def is_ipv4(text):
    try:
        socket.inet_aton(text)
        return text.count(".") == 3
    except (OSError, TypeError):
        return False


# ---------------------------------------------------------------------------
# A small valid JPEG: baseline, grayscale, one DC value per 8x8 block.

def _huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def make_jpeg(width=64, height=48, seed=0):
    width = max(8, (int(width) + 7) // 8 * 8)
    height = max(8, (int(height) + 7) // 8 * 8)
    dc_bits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
    dc_vals = list(range(12))
    ac_bits = [1] + [0] * 15          # one code, length 1: end of block
    ac_vals = [0x00]
    dc_codes = _huffman_codes(dc_bits, dc_vals)
    eob = _huffman_codes(ac_bits, ac_vals)[0]

    out = bytearray(b"\xFF\xD8")
    out += b"\xFF\xE0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x00" \
        + struct.pack(">HH", 1, 1) + b"\x00\x00"
    out += b"\xFF\xDB" + struct.pack(">H", 67) + b"\x00" + bytes([8] * 64)
    out += b"\xFF\xC0" + struct.pack(">HBHHB", 11, 8, height, width, 1) \
        + b"\x01\x11\x00"
    out += b"\xFF\xC4" + struct.pack(">H", 3 + 16 + len(dc_vals)) + b"\x00" \
        + bytes(dc_bits) + bytes(dc_vals)
    out += b"\xFF\xC4" + struct.pack(">H", 3 + 16 + len(ac_vals)) + b"\x10" \
        + bytes(ac_bits) + bytes(ac_vals)
    out += b"\xFF\xDA" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3F\x00"

    acc, nbits, data = 0, 0, bytearray()

    def put(value, length):
        nonlocal acc, nbits
        for i in range(length - 1, -1, -1):
            acc = (acc << 1) | ((value >> i) & 1)
            nbits += 1
            if nbits == 8:
                data.append(acc)
                if acc == 0xFF:
                    data.append(0)
                acc, nbits = 0, 0

    prev = 0
    bw, bh = width // 8, height // 8
    for by in range(bh):
        for bx in range(bw):
            level = (seed * 37 + 40 + 160 * (bx + by) // max(1, bw + bh - 2))
            dc = (level % 256) - 128      # quantiser 8 => DC = level - 128
            diff = dc - prev
            prev = dc
            size = abs(diff).bit_length()
            code, length = dc_codes[size]
            put(code, length)
            if size:
                put(diff if diff > 0 else diff + (1 << size) - 1, size)
            put(*eob)
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)
    out += data + b"\xFF\xD9"
    return bytes(out)


# ---------------------------------------------------------------------------
# SOAP helpers

def soap_envelope(body_xml, version="1.1", extra_ns="", header=""):
    env_ns = NS_S12 if version == "1.2" else NS_S11
    if header:
        header = "<SOAP-ENV:Header>%s</SOAP-ENV:Header>" % header
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema"%s>%s'
            '<SOAP-ENV:Body>%s</SOAP-ENV:Body></SOAP-ENV:Envelope>'
            % (env_ns, extra_ns, header, body_xml)).encode("utf-8")


def with_envelope_prefix(document, prefix):
    """The same document with another prefix for the envelope namespace."""
    if prefix == "SOAP-ENV":
        return document
    return document.replace(b"SOAP-ENV:", prefix.encode() + b":").replace(
        b"xmlns:SOAP-ENV=", b"xmlns:" + prefix.encode() + b"=")


FAULT_11 = {"Sender": "Client", "Receiver": "Server"}
FAULT_12 = {"Client": "Sender", "Server": "Receiver"}


def soap_fault(version, code, reason, subcode=None, header=""):
    if version == "1.2":
        code = FAULT_12.get(code, code)
        sub = ""
        if subcode:
            sub = ('<SOAP-ENV:Subcode><SOAP-ENV:Value>%s</SOAP-ENV:Value>'
                   '</SOAP-ENV:Subcode>' % xml_escape(subcode))
        body = ('<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:%s'
                '</SOAP-ENV:Value>%s</SOAP-ENV:Code><SOAP-ENV:Reason>'
                '<SOAP-ENV:Text xml:lang="en">%s</SOAP-ENV:Text>'
                '</SOAP-ENV:Reason></SOAP-ENV:Fault>'
                % (code, sub, xml_escape(reason)))
    else:
        code = FAULT_11.get(code, code)
        body = ('<SOAP-ENV:Fault><faultcode>SOAP-ENV:%s</faultcode>'
                '<faultstring>%s</faultstring></SOAP-ENV:Fault>'
                % (code, xml_escape(reason)))
    return soap_envelope(body, version, ' xmlns:ter="%s"' % NS_TER, header)


def tt(name, value):
    return "<tt:%s>%s</tt:%s>" % (name, xml_escape(str(value)), name)


def xbool(value):
    return "true" if value else "false"


def parse_bool(text):
    return (text or "").strip().lower() in ("true", "1")


def interface_xml(st, address=True, ipv4=True, **values):
    """One tds:NetworkInterfaces entry from the device's settings; values
    override single settings, address=False leaves out the address the
    DHCP flag calls for, ipv4=False the whole IPv4 part."""
    st = dict(st, **values)
    held = ("<tt:%s>%s%s</tt:%s>"
            % ("FromDHCP" if st["dhcp"] else "Manual",
               tt("Address", st["address"]), tt("PrefixLength", st["prefix"]),
               "FromDHCP" if st["dhcp"] else "Manual")) if address else ""
    v4 = ("<tt:IPv4>%s<tt:Config>%s%s</tt:Config></tt:IPv4>"
          % (tt("Enabled", "true"), held, tt("DHCP", xbool(st["dhcp"])))
          if ipv4 else "")
    return ('<tds:NetworkInterfaces token="%s">%s<tt:Info>%s%s%s</tt:Info>'
            '%s</tds:NetworkInterfaces>'
            % (xml_escape(st["interface_token"]), tt("Enabled", "true"),
               tt("Name", st["interface_token"]), tt("HwAddress", st["mac"]),
               tt("MTU", st["mtu"]), v4))


def module_catalog(st, first="", package=True, fail_interval=None,
                   prefix=""):
    """The GetModules catalogue; first goes before the members, prefix in
    front of every member name, package=False leaves out packageVersion."""
    def el(name, value, xsd_type=None):
        typed = ' xsi:type="xsd:%s"' % xsd_type if xsd_type else ""
        return "<%s%s%s>%s</%s%s>" % (prefix, name, typed, value, prefix,
                                      name)
    members = [
        el("modules", "<module><name>system</name><version>%s</version>"
                      "</module>" % xml_escape(st["firmware_version"])),
        el("modelName", xml_escape(st["model_name"])),
        el("failInterval", fail_interval if fail_interval is not None
           else int(st["fail_interval"]), "int"),
        el("forceUpdate", int(st["force_update"]), "int"),
        el("platform", xml_escape(st["platform"])),
        el("os", xml_escape(st["os"])),
        el("packageVersion", xml_escape(st["firmware_version"]))
        if package else "",
        el("resultURL", xml_escape(st["result_url"]))]
    return "<%smoduleCatalog>%s%s</%smoduleCatalog>" % (
        prefix, first, "".join(members), prefix)


def _location(st):
    return "http://%s:%d%s" % (st["address"], int(st.get("description_port")
                                                  or st["port"]),
                               st["description_path"])


def _manual_dns(addresses):
    """A GetDNS answer listing `addresses` as manual IPv4 entries, as given."""
    return ("<tds:DNSInformation>%s%s</tds:DNSInformation>"
            % (tt("FromDHCP", "false"),
               "".join("<tt:DNSManual>%s%s</tt:DNSManual>"
                       % (tt("Type", "IPv4"), tt("IPv4Address", a))
                       for a in addresses)))


def _gateway(address):
    return "<tds:NetworkGateway>%s</tds:NetworkGateway>" % tt("IPv4Address",
                                                               address)


# Answers the program must survive (control command "answer", "variant").
# "inner" goes into the operation's response element; a callable gets the
# device's settings. Rules without "op" answer every operation so.
ANSWER_VARIANTS = {
    "location_absent": {"op": "GetLocation", "inner": ""},
    "location_empty": {"op": "GetLocation", "inner": "<location></location>"},
    "location_prefixed": {"op": "GetLocation", "inner": lambda st:
                          "<ns1:location>%s</ns1:location><extra>1</extra>"
                          % xml_escape(_location(st))},
    "no_module_catalog": {"op": "GetModules", "inner": ""},
    "no_package_version": {"op": "GetModules", "inner": lambda st:
                           module_catalog(st, package=False)},
    "catalog_prefixed": {"op": "GetModules", "inner": lambda st:
                         module_catalog(st, prefix="ns2:")},
    "catalog_reordered": {"op": "GetModules", "inner": lambda st:
                          "<moduleCatalog><packageVersion>%s</packageVersion>"
                          "<os>Linux</os><modelName>%s</modelName>"
                          "</moduleCatalog>" % (
                              xml_escape(st["firmware_version"]),
                              xml_escape(st["model_name"]))},
    "catalog_extra_child": {"op": "GetModules", "inner": lambda st:
                            module_catalog(st, first="<vendorInfo>a<b/>"
                                                     "</vendorInfo>")},
    "catalog_not_integer": {"op": "GetModules", "inner": lambda st:
                            module_catalog(st, fail_interval="soon")},
    "no_interface": {"op": "GetNetworkInterfaces", "inner": ""},
    "no_ipv4": {"op": "GetNetworkInterfaces", "inner": lambda st:
                interface_xml(st, ipv4=False)},
    "dhcp_without_fromdhcp": {"op": "GetNetworkInterfaces", "inner":
                              lambda st: interface_xml(st, address=False,
                                                       dhcp=True)},
    "static_without_manual": {"op": "GetNetworkInterfaces", "inner":
                              lambda st: interface_xml(st, address=False,
                                                       dhcp=False)},
    "prefix_above_32": {"op": "GetNetworkInterfaces", "inner": lambda st:
                        interface_xml(st, prefix=33)},
    "two_interfaces": {"op": "GetNetworkInterfaces", "inner": lambda st:
                       interface_xml(st) + interface_xml(
                           st, interface_token="eth1", address="10.99.0.2",
                           prefix=16, mac="02:4F:56:FF:FF:FF")},
    "interface_prefixed_reordered": {
        "op": "GetNetworkInterfaces", "inner": lambda st:
        '<x:NetworkInterfaces xmlns:x="%s" xmlns:o="%s" token="%s">'
        "<o:IPv4><o:Config><o:DHCP>false</o:DHCP><o:Manual>"
        "<o:PrefixLength>%d</o:PrefixLength><o:Address>%s</o:Address>"
        "</o:Manual></o:Config><o:Enabled>true</o:Enabled></o:IPv4>"
        "<o:Enabled>true</o:Enabled></x:NetworkInterfaces>"
        % (NS_TDS, NS_TT, xml_escape(st["interface_token"]),
           int(st["prefix"]), st["address"])},
    "no_dns_information": {"op": "GetDNS", "inner": ""},
    "no_network_gateway": {"op": "GetNetworkDefaultGateway", "inner": ""},
    "dns_entry_empty": {"op": "GetDNS", "inner": lambda st:
                        _manual_dns([""] + list(st["dns"]))},
    "dns_entry_bar": {"op": "GetDNS", "inner": lambda st:
                      _manual_dns(["%s|1|10.0.0.9" % (st["dns"] or [""])[0]]
                                  + list(st["dns"][1:]))},
    "gateway_empty": {"op": "GetNetworkDefaultGateway",
                      "inner": _gateway("")},
    "gateway_bar": {"op": "GetNetworkDefaultGateway", "inner": lambda st:
                    _gateway("%s|255.0.0.0|80|10.66.0.1" % st["gateway"])},
    "must_understand": {"header": '<h:Session xmlns:h="urn:example:session" '
                                  '{env}:mustUnderstand="1">7</h:Session>'},
    "soap12": {"soap": "1.2"},
    "receiver_fault_env": {"soap": "1.2", "prefix": "env",
                           "fault": "Receiver"},
    "server_fault_s": {"prefix": "s", "fault": "Server"},
}


# The setter that the program's name template writes: a Lua call with one
# quoted string (the "name_pattern" setting replaces it; group 1 or 2 is the
# string's body, Lua escapes resolved).
NAME_PATTERN = (r"""setFriendlyName\s*\(\s*(?:"((?:[^"\\\n]|\\.)*)"|"""
                r"""'((?:[^'\\\n]|\\.)*)')\s*\)""")
LUA_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b",
               "f": "\f", "v": "\v", "\\": "\\", '"': '"', "'": "'",
               "\n": "\n"}


def lua_unescape(text):
    """A Lua string body as text: escapes give bytes, read as UTF-8."""
    out = bytearray()
    pos = 0
    for m in re.finditer(r"\\(x[0-9A-Fa-f]{2}|\d{1,3}|u\{[0-9A-Fa-f]+\}|"
                         r"z\s*|.|\n)", text, flags=re.S):
        out += text[pos:m.start()].encode("utf-8")
        pos = m.end()
        s = m.group(1)
        if s[0] == "x":
            out.append(int(s[1:], 16))
        elif s[0].isdigit():
            out.append(int(s) & 0xFF)
        elif s[0] == "u" and len(s) > 1:
            out += chr(int(s[2:-1], 16)).encode("utf-8")
        elif s[0] != "z":
            out += LUA_ESCAPES.get(s, s).encode("utf-8")
    out += text[pos:].encode("utf-8")
    return out.decode("utf-8", "replace")


def friendly_name_from(script, pattern=None):
    m = re.search(pattern or NAME_PATTERN, script)
    if not m:
        return None
    body = next((g for g in m.groups() if g is not None), m.group(0))
    return lua_unescape(body)


class SoapRequest:
    """A parsed SOAP request: version, header, operation element."""

    def __init__(self, body):
        self.body = body
        self.error = None
        self.version = None
        self.op = None
        self.op_ns = None
        self.element = None
        self.header = None
        try:
            root = ET.fromstring(body)
        except ET.ParseError as exc:
            self.error = "not XML: %s" % exc
            return
        if local_name(root.tag) != "Envelope":
            self.error = "no Envelope"
            return
        env_ns = namespace_of(root.tag)
        if env_ns == NS_S11:
            self.version = "1.1"
        elif env_ns == NS_S12:
            self.version = "1.2"
        else:
            self.version = "1.1"
            self.error = "VersionMismatch"
            return
        for child in root:
            if local_name(child.tag) == "Header":
                self.header = child
            elif local_name(child.tag) == "Body":
                ops = list(child)
                if ops:
                    self.element = ops[0]
                    self.op = local_name(ops[0].tag)
                    self.op_ns = namespace_of(ops[0].tag)
        if self.element is None:
            self.error = "empty Body"

    def member(self, name, default=None):
        if self.element is None:
            return default
        for child in self.element:
            if local_name(child.tag) == name:
                return child
        return default

    def text(self, name, default=None):
        node = self.member(name)
        if node is None:
            return default
        return node.text or ""

    def username_token(self):
        if self.header is None:
            return None
        for node in self.header.iter():
            if local_name(node.tag) == "UsernameToken":
                values = {}
                for child in node:
                    values[local_name(child.tag)] = child.text or ""
                    if local_name(child.tag) == "Password":
                        values["PasswordType"] = child.get("Type", "")
                return values
        return None


def children(node, name):
    return [c for c in (node if node is not None else [])
            if local_name(c.tag) == name]


def child_text(node, name, default=None):
    found = children(node, name)
    return (found[0].text or "") if found else default


# ---------------------------------------------------------------------------
# The device

class Device:
    def __init__(self, config, args):
        self.args = args
        self.lock = threading.RLock()
        self.log_lock = threading.Lock()
        self.state = copy.deepcopy(DEFAULTS)
        self.state.update(copy.deepcopy(config))
        if self.state["username"] is None or self.state["password"] is None:
            user, password = program_default_login()
            if self.state["username"] is None:
                self.state["username"] = user
            if self.state["password"] is None:
                self.state["password"] = password
        if not self.state.get("model_description"):
            self.state["model_description"] = KIND_DESCRIPTIONS.get(
                self.state.get("kind", "camera"), "Orvane Device")
        if not self.state.get("udn"):
            self.state["udn"] = "uuid:0f1e2d3c-4b5a-6978-8796-%s" % (
                self.state["mac"].replace(":", "").lower().rjust(12, "0"))
        self.time_scale = float(args.time_scale)
        self.factory_state = copy.deepcopy(self.state)
        self.pending = {}
        self.faults = []
        self.fault_seq = 0
        self.refused = set()
        self.refusers = {}          # port -> Refuser (counted refusals)
        self.silent = False
        self.silent_reason = ""
        self.silent_until = None
        self.reboots = 0
        self.counts = {}
        self.sessions = set()
        self.stop_event = threading.Event()
        self.wake_event = threading.Event()
        self.listeners = {}
        self.ssdp = None
        self.jpeg = make_jpeg(self.state["jpeg_width"],
                              self.state["jpeg_height"],
                              seed=sum(self.state["mac"].encode()))
        self.log_file = open(args.log, "a", buffering=1) if args.log else None
        self.netns_if = args.netns_interface
        self.routed_via = None      # the default route last set (for the log)
        self.cert, self.key = args.tls_cert, args.tls_key
        self.state_dir = args.state_dir
        self.update_thread = None
        self.reboot_thread = None
        self.started = False

    # -- logging ------------------------------------------------------------
    def log(self, entry):
        entry = dict(entry)
        entry.setdefault("time", now_iso())
        entry.setdefault("t", time.time())
        entry.setdefault("device", self.state.get("serial"))
        line = json.dumps(entry, sort_keys=False)
        with self.log_lock:
            if self.log_file:
                self.log_file.write(line + "\n")
        if self.args.verbose:
            sys.stderr.write(line + "\n")

    def event(self, name, **fields):
        fields.update({"kind": "event", "event": name})
        self.log(fields)

    # -- time ---------------------------------------------------------------
    def device_seconds(self, seconds):
        return max(0.0, float(seconds)) * self.time_scale / 1000.0

    def sleep(self, seconds, event=None):
        """Waits device seconds; True when interrupted by stop (or event)."""
        deadline = time.monotonic() + self.device_seconds(seconds)
        while True:
            left = deadline - time.monotonic()
            if self.stop_event.is_set():
                return True
            if event is not None and event.is_set():
                return True
            if left <= 0:
                return False
            time.sleep(min(left, 0.05))

    # -- derived values -------------------------------------------------------
    @property
    def address(self):
        return self.state["address"]

    def description_port(self):
        return int(self.state.get("description_port")
                   or self.state["port"])

    def location(self):
        if self.state.get("ssdp_location"):
            return self.state["ssdp_location"]
        return "http://%s:%d%s" % (self.address, self.description_port(),
                                   self.state["description_path"])

    def ports(self):
        """All TCP ports this device listens on, with their scheme."""
        st = self.state
        ports = {}
        for p in [st["port"], self.description_port(), st["http_port"]] + \
                list(st.get("soap_ports", [])) + list(st.get("extra_ports", [])):
            if p:
                ports[int(p)] = "http"
        if st.get("https") and st.get("https_port"):
            ports[int(st["https_port"])] = "https"
        return ports

    # -- listeners ------------------------------------------------------------
    def open_listeners(self):
        with self.lock:
            for port, scheme in sorted(self.ports().items()):
                if port in self.refused or port in self.listeners:
                    continue
                try:
                    self.listeners[port] = Listener(self, port, scheme)
                except OSError as exc:
                    if not self.started:
                        raise
                    self.event("listen_failed", port=port, error=str(exc))
            if self.state.get("ssdp") and self.ssdp is None:
                try:
                    self.ssdp = SsdpResponder(self)
                except OSError as exc:
                    if not self.started:
                        raise
                    self.event("listen_failed", port=SSDP_PORT,
                               error=str(exc))

    def close_listeners(self, ports=None):
        with self.lock:
            targets = list(self.listeners) if ports is None else ports
            for port in targets:
                listener = self.listeners.pop(port, None)
                if listener:
                    listener.close()
            if ports is None and self.ssdp is not None:
                self.ssdp.close()
                self.ssdp = None

    def restart_listeners(self):
        self.close_listeners()
        self.open_listeners()

    # -- the interface inside a lab namespace ---------------------------------
    def run_ip(self, *argv):
        """True when the command did what it was asked."""
        if not self.netns_if:
            return False
        cmd = ["ip"] + list(argv)
        res = subprocess.run(cmd, capture_output=True, text=True)
        if res.returncode != 0:
            self.event("ip_failed", command=" ".join(cmd),
                       error=res.stderr.strip())
        return res.returncode == 0

    def set_link(self, up):
        self.run_ip("link", "set", self.netns_if, "up" if up else "down")
        if up and self.netns_if:
            # routes of the subnet return with the link; wait for carrier
            for _ in range(50):
                try:
                    with open("/sys/class/net/%s/operstate"
                              % self.netns_if) as f:
                        if f.read().strip() in ("up", "unknown"):
                            break
                except OSError:
                    break
                time.sleep(0.02)

    def setup_interface(self):
        """The device's own interface carries its address with the mask it
        reports, and the default route its gateway gives."""
        if not self.netns_if:
            return
        self.run_ip("-4", "addr", "flush", "dev", self.netns_if)
        self.run_ip("addr", "add", "%s/%d" % (self.address,
                                              int(self.state["prefix"])),
                    "brd", "+", "dev", self.netns_if)
        self.apply_routes(force=True)

    def apply_routes(self, force=False):
        """A default route through the gateway when it lies in the device's
        subnet, else none: a camera answers a peer outside its subnet only
        through such a gateway. Evaluated after every address or gateway
        change and whenever the link comes back (taking the link down drops
        the route). While silent the link is down; coming back sets it."""
        if not self.netns_if or self.silent:
            return
        via = gateway_on_link(self.address, self.state["prefix"],
                              self.state.get("gateway"))
        if via and not self.run_ip("route", "replace", "default", "via", via,
                                   "dev", self.netns_if):
            via = None      # a gateway the kernel refuses: no route at all
        if not via:
            self.run_ip("-4", "route", "flush", "exact", "0.0.0.0/0")
        if force or via != self.routed_via:
            self.event("route", default_via=via,
                       gateway=self.state.get("gateway") or "")
        self.routed_via = via

    def interface_net(self):
        """What the kernel has on the device's interface: addresses with
        their prefix length and the default route's gateway."""
        def ip_json(*argv):
            res = subprocess.run(["ip", "-j"] + list(argv),
                                 capture_output=True, text=True)
            return json.loads(res.stdout or "[]")
        if not self.netns_if:
            return {"ok": False, "error": "not in a namespace of its own"}
        addresses = ["%s/%d" % (a["local"], a["prefixlen"])
                     for link in ip_json("-4", "addr", "show", "dev",
                                         self.netns_if)
                     for a in link.get("addr_info", [])]
        defaults = [r.get("gateway") for r in
                    ip_json("-4", "route", "show", "default")]
        return {"ok": True, "addresses": addresses,
                "default_via": defaults[0] if defaults else None}

    def change_address(self, new_address, new_prefix):
        old, old_prefix = self.state["address"], self.state["prefix"]
        if old == new_address and old_prefix == new_prefix:
            return
        self.event("address_change", old=old, new=new_address,
                   prefix=new_prefix)
        if self.netns_if:
            # old one first: deleting a primary address takes the secondary
            # addresses of its subnet with it
            self.run_ip("addr", "del", "%s/%d" % (old, old_prefix),
                        "dev", self.netns_if)
            self.run_ip("addr", "add", "%s/%d" % (new_address, new_prefix),
                        "brd", "+", "dev", self.netns_if)
        self.state["address"] = new_address
        self.state["prefix"] = new_prefix
        self.apply_routes()

    # -- silence, reboot, move -------------------------------------------------
    def go_silent(self, reason):
        with self.lock:
            self.silent = True
            self.silent_reason = reason
            self.close_listeners()
            self.set_link(False)
        self.event("silent", reason=reason)

    def come_back(self):
        with self.lock:
            self.silent = False
            self.silent_reason = ""
            self.silent_until = None
            self.set_link(True)
            self.apply_routes()
            self.open_listeners()
        self.event("up", address=self.address,
                   firmware_version=self.state["firmware_version"])

    def silence_for(self, seconds, reason="control"):
        """Silent for some device seconds (None: until 'wake')."""
        self.wake_event.clear()
        self.go_silent(reason)
        if seconds is None:
            return

        def later():
            if not self.sleep(seconds, self.wake_event) or \
                    self.wake_event.is_set():
                if not self.stop_event.is_set():
                    self.come_back()
        threading.Thread(target=later, daemon=True).start()

    def wake(self):
        self.wake_event.set()
        if self.silent and self.reboot_thread is None:
            self.come_back()

    def reboot(self, reason, factory=False, seconds=None):
        with self.lock:
            if self.reboot_thread is not None:
                self.event("reboot_ignored", reason=reason)
                return
            if factory:
                self.pending["__factory__"] = True
            if seconds is None:
                seconds = self.state["reboot_seconds"]
            self.reboot_thread = threading.Thread(
                target=self._reboot_body, args=(reason, seconds), daemon=True)
            self.reboot_thread.start()

    def _reboot_body(self, reason, seconds):
        # let the answer to the request that caused the reboot go out first
        time.sleep(0.05)
        self.reboots += 1
        self.event("reboot", reason=reason, seconds=seconds,
                   pending=self.pending_summary())
        self.go_silent("reboot")
        interrupted = self.sleep(seconds)
        if interrupted:
            return
        with self.lock:
            self.apply_pending()
            self.reboot_thread = None
            self.sessions.clear()
        self.come_back()

    def pending_summary(self):
        return {k: v for k, v in self.pending.items()}

    def apply_pending(self):
        pending, self.pending = self.pending, {}
        st = self.state
        next_address = st.get("next_boot_address")
        if next_address:
            st["next_boot_address"] = None
            pending.pop("address", None)
        if pending.pop("__factory__", False):
            keep = {k: st[k] for k in ("address", "prefix")}
            start = dict(copy.deepcopy(self.factory_state),
                         **copy.deepcopy(self.factory_state.get("factory",
                                                                {})))
            # the device's own settings return; firmware and every test
            # switch (faults, update outcome, login mode...) stay
            for key in FACTORY_RESTORES:
                st[key] = start[key]
            target = (st["address"], int(st["prefix"]))
            if st.get("dhcp") and st.get("dhcp_address"):
                target = (st["dhcp_address"],
                          int(st.get("dhcp_prefix") or st["prefix"]))
            if next_address:
                target = (next_address, target[1])
            # the interface still has the old address until change_address
            st["address"], st["prefix"] = keep["address"], keep["prefix"]
            self.change_address(*target)
            self.event("factory_state")
            return
        if next_address:
            pending["address"] = next_address
        self.apply_changes(pending)

    def apply_changes(self, pending):
        st = self.state
        new_version = pending.pop("firmware_version", None)
        if new_version is not None:
            st["firmware_version"] = new_version
        for key in ("dns_from_dhcp", "dns", "gateway", "mtu"):
            if key in pending:
                st[key] = pending.pop(key)
        address, prefix = st["address"], st["prefix"]
        if "dhcp" in pending:
            st["dhcp"] = pending.pop("dhcp")
            if st["dhcp"] and st.get("dhcp_address"):
                address = st["dhcp_address"]
                prefix = st.get("dhcp_prefix") or prefix
        if "address" in pending:
            address = pending.pop("address")
        if "prefix" in pending:
            prefix = pending.pop("prefix")
        self.change_address(address, int(prefix))
        self.apply_routes()

    def set_network(self, operation, changes):
        """DNS and gateway: at once, as ONVIF devices do, or at the next
        reboot when dns_gateway_apply says so."""
        with self.lock:
            if self.state.get("dns_gateway_apply", "now") == "reboot":
                self.pending.update(changes)
                self.event("pending", operation=operation, changes=changes)
                return
            self.state.update(changes)
            self.apply_routes()
        self.event("applied", operation=operation, changes=changes)

    def later(self, work, *args):
        """Runs work once the answer in hand has gone out."""
        def run():
            time.sleep(0.05)
            if not self.stop_event.is_set():
                work(*args)
        threading.Thread(target=run, daemon=True).start()

    def set_icmp_echo(self):
        """Echo answers on or off; the rest of the device keeps answering.
        Only in a namespace of the device's own (the lab): on loopback the
        setting would silence every device of the namespace."""
        on = bool(self.state.get("icmp_echo", True))
        if not self.netns_if:
            if not on:
                self.event("icmp_unchanged", reason="no namespace of its own")
            return
        try:
            with open("/proc/sys/net/ipv4/icmp_echo_ignore_all", "w") as f:
                f.write("0" if on else "1")
        except OSError as exc:
            self.event("icmp_unchanged", reason=str(exc))

    def apply_now(self, changes):
        """Network settings that take effect at once (no reboot): the
        listeners follow the address."""
        with self.lock:
            self.close_listeners()
            self.apply_changes(dict(changes))
            if not self.silent:
                self.open_listeners()
        self.event("applied", changes=changes)

    def move(self, address, prefix=None):
        with self.lock:
            prefix = int(prefix or self.state["prefix"])
            self.close_listeners()
            self.change_address(address, prefix)
            if not self.silent:
                self.open_listeners()

    # -- faults ---------------------------------------------------------------
    def add_fault(self, rule):
        with self.lock:
            self.fault_seq += 1
            rule = dict(rule)
            rule["id"] = self.fault_seq
            rule["hits"] = 0
            self.faults.append(rule)
            return rule["id"]

    def take_fault(self, operation, path, port, method, is_soap=False):
        with self.lock:
            for rule in self.faults:
                if rule.get("action") == "answer" and not is_soap:
                    continue
                if rule.get("op") not in (None, operation):
                    continue
                if rule.get("path") not in (None, path):
                    continue
                if rule.get("port") not in (None, port):
                    continue
                if rule.get("method") not in (None, method):
                    continue
                skip = int(rule.get("after", 0))
                rule["seen"] = rule.get("seen", 0) + 1
                if rule["seen"] <= skip:
                    continue
                rule["hits"] += 1
                count = rule.get("count")
                if count is not None and rule["hits"] >= int(count):
                    self.faults.remove(rule)
                return dict(rule)
        return None

    def refusal_done(self, port):
        """The last counted attempt was refused: the port listens again."""
        with self.lock:
            refuser = self.refusers.pop(port, None)
            if refuser is not None:
                refuser.close()
            self.refused.discard(port)
            if not self.silent:
                self.open_listeners()

    def stop_refusing(self, port):
        with self.lock:
            refuser = self.refusers.pop(port, None)
            if refuser is not None:
                refuser.close()

    def count(self, operation):
        with self.lock:
            self.counts[operation] = self.counts.get(operation, 0) + 1

    # -- credentials -------------------------------------------------------------
    def credentials_required(self):
        return bool(self.state.get("username") or self.state.get("password"))

    def basic_ok(self, header):
        if not header or not header.startswith("Basic "):
            return False
        try:
            data = base64.b64decode(header[6:].strip())
        except Exception:
            return False
        # UTF-8 as the program sends it; Latin-1 only when that fails
        try:
            raw = data.decode("utf-8")
        except UnicodeDecodeError:
            raw = data.decode("latin-1")
        user, _, password = raw.partition(":")
        return user == self.state["username"] and \
            password == self.state["password"]

    def token_ok(self, token):
        if not token or token.get("Username") != self.state["username"]:
            return False
        password = self.state["password"]
        if token.get("PasswordType", "").endswith("#PasswordDigest"):
            try:
                nonce = base64.b64decode(token.get("Nonce", ""))
            except Exception:
                return False
            digest = hashlib.sha1(nonce + token.get("Created", "").encode()
                                  + password.encode()).digest()
            return base64.b64encode(digest).decode() == token.get("Password")
        return token.get("Password") == password

    # -- control ----------------------------------------------------------------
    def snapshot(self):
        with self.lock:
            return {
                "state": copy.deepcopy(self.state),
                "pending": copy.deepcopy(self.pending),
                "silent": self.silent,
                "silent_reason": self.silent_reason,
                "rebooting": self.reboot_thread is not None,
                "reboots": self.reboots,
                "faults": [{k: ("(computed)" if callable(v) else v)
                            for k, v in f.items()} for f in self.faults],
                "refused": sorted(self.refused),
                "refusing": {str(p): r.left
                             for p, r in self.refusers.items()},
                "listening": sorted(self.listeners),
                "counts": dict(self.counts),
                "location": self.location(),
                "pid": os.getpid(),
            }

    def control(self, req):
        cmd = req.get("cmd")
        if cmd == "ping":
            return {"ok": True}
        if cmd == "get":
            return {"ok": True, **self.snapshot()}
        if cmd == "net":
            return self.interface_net()
        if cmd == "set":
            values = req.get("values", {})
            with self.lock:
                old_ports = self.ports()
                if "address" in values or "prefix" in values:
                    self.move(values.pop("address", self.address),
                              values.pop("prefix", None))
                self.state.update(values)
                if "gateway" in values:
                    self.apply_routes()
                if "jpeg_width" in values or "jpeg_height" in values:
                    self.jpeg = make_jpeg(self.state["jpeg_width"],
                                          self.state["jpeg_height"])
                if self.ports() != old_ports and not self.silent:
                    self.restart_listeners()
                if "ssdp" in values and not self.silent:
                    self.restart_listeners()
                if "icmp_echo" in values:
                    self.set_icmp_echo()
            self.event("control_set", values=values)
            return {"ok": True}
        if cmd == "fault":
            rule = {k: v for k, v in req.items() if k != "cmd"}
            if not rule.get("action"):
                return {"ok": False, "error": "fault needs an action"}
            fid = self.add_fault(rule)
            return {"ok": True, "id": fid}
        if cmd == "answer":
            rule = {k: v for k, v in req.items() if k != "cmd"}
            name = rule.get("variant")
            if name is not None:
                if name not in ANSWER_VARIANTS:
                    return {"ok": False, "error": "unknown variant %r; known: %s"
                            % (name, ", ".join(sorted(ANSWER_VARIANTS)))}
                rule = dict(ANSWER_VARIANTS[name], **rule)
            rule["action"] = "answer"
            return {"ok": True, "id": self.add_fault(rule)}
        if cmd == "clear_faults":
            with self.lock:
                self.faults = [f for f in self.faults
                               if req.get("id") not in (None,) and
                               f["id"] != req.get("id")]
            return {"ok": True}
        if cmd == "refuse":
            ports = [int(p) for p in req.get("ports") or [req.get("port")]]
            count = req.get("count")
            with self.lock:
                self.close_listeners(ports)
                for p in ports:
                    self.stop_refusing(p)
                    self.refused.add(p)
                    if count is not None and int(count) > 0:
                        self.refusers[p] = Refuser(self, p, int(count))
            self.event("refuse", ports=ports, count=count)
            return {"ok": True}
        if cmd == "accept":
            ports = req.get("ports") or [req.get("port")]
            with self.lock:
                for p in ports:
                    self.stop_refusing(int(p))
                    self.refused.discard(int(p))
                if not self.silent:
                    self.open_listeners()
            self.event("accept", ports=ports)
            return {"ok": True}
        if cmd == "silent":
            self.silence_for(req.get("seconds"))
            return {"ok": True}
        if cmd == "wake":
            self.wake()
            return {"ok": True}
        if cmd == "reboot":
            self.reboot("control", factory=bool(req.get("factory")))
            return {"ok": True}
        if cmd == "move":
            if not is_ipv4(req.get("address", "")):
                return {"ok": False, "error": "move needs an IPv4 address"}
            self.move(req["address"], req.get("prefix"))
            return {"ok": True}
        if cmd == "stop":
            self.stop_event.set()
            return {"ok": True}
        return {"ok": False, "error": "unknown command %r" % cmd}

    # -- firmware update ---------------------------------------------------------
    def start_update(self, model, manifest_url, update_url, backoff):
        with self.lock:
            if self.update_thread is not None and self.update_thread.is_alive():
                return False
            self.update_thread = threading.Thread(
                target=self._update_body,
                args=(model, manifest_url, update_url, backoff), daemon=True)
            self.update_thread.start()
            return True

    def fetch(self, url, what):
        info = {"what": what, "url": url, "ok": False}
        try:
            parts = urllib.parse.urlsplit(url)
            if parts.scheme != "http" or not parts.hostname:
                raise ValueError("unsupported URL")
            conn = http.client.HTTPConnection(
                parts.hostname, parts.port or 80,
                timeout=float(self.state["fetch_timeout_seconds"]))
            target = parts.path or "/"
            if parts.query:
                target += "?" + parts.query
            conn.request("GET", target,
                         headers={"User-Agent": "OrvaneUpdater/1.0"})
            resp = conn.getresponse()
            data = resp.read()
            length = resp.getheader("Content-Length")
            info.update({
                "status": resp.status,
                "content_length": int(length) if length is not None else None,
                "received": len(data),
                "sha256": hashlib.sha256(data).hexdigest(),
                "headers": dict(resp.getheaders()),
            })
            info["length_ok"] = length is not None and int(length) == len(data)
            info["ok"] = resp.status == 200 and info["length_ok"]
            conn.close()
            return info, data
        except Exception as exc:   # a closed connection, a refused port...
            info["error"] = "%s: %s" % (type(exc).__name__, exc)
            return info, None
        finally:
            self.log({"kind": "fetch", **info})

    def _update_body(self, model, manifest_url, update_url, backoff):
        self.event("update_start", model=model, manifest_url=manifest_url,
                   update_url=update_url, backoff=backoff)
        if self.sleep(self.state["update_delay_seconds"]):
            return
        outcome = self.state["update_outcome"]
        manifest, mdata = self.fetch(manifest_url, "manifest")
        package, pdata = self.fetch(update_url, "package")
        if outcome == "fail_fetch" or not manifest["ok"] or not package["ok"]:
            self.event("update_failed", outcome=outcome,
                       manifest_ok=manifest["ok"], package_ok=package["ok"])
            return
        version = self.state.get("update_version")
        if not version:
            try:
                root = ET.fromstring(mdata)
                for node in root.iter():
                    if local_name(node.tag) == "packageVersion":
                        version = (node.text or "").strip()
                        break
            except ET.ParseError:
                pass
        with self.lock:
            if outcome != "old" and version:
                self.pending["firmware_version"] = version
            if outcome == "new_address" and self.state.get("update_new_address"):
                self.pending["address"] = self.state["update_new_address"]
        self.event("update_installed", version=version, outcome=outcome)
        self.reboot("update")


def tcp_checksum(src, dst, segment):
    data = (socket.inet_aton(src) + socket.inet_aton(dst) +
            struct.pack("!BBH", 0, socket.IPPROTO_TCP, len(segment)) +
            segment)
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class Refuser:
    """Holds a port shut for a counted number of connection attempts.

    A listener whose accept queue is full (backlog 0, one connection of our
    own in it) makes the kernel drop each SYN without a word; the device sees
    a copy of the SYN on a raw socket and answers it with the RST that a
    closed port would send, so the client's connect fails with "connection
    refused". Before the RST of the last refused attempt goes out the port is
    given back to the device's own listener, so the very next attempt is
    accepted however soon it comes.
    """

    def __init__(self, device, port, count):
        self.device, self.port, self.left = device, port, count
        address = device.address
        self.gate = socket.socket()
        self.gate.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.gate.bind((address, port))
        self.gate.listen(0)
        self.plug = socket.create_connection((address, port), 2)
        self.plug_end = self.plug.getsockname()
        self.sniff = socket.socket(socket.AF_INET, socket.SOCK_RAW,
                                   socket.IPPROTO_TCP)
        self.send = socket.socket(socket.AF_INET, socket.SOCK_RAW,
                                  socket.IPPROTO_RAW)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop.set()
        for s in (self.plug, self.gate):
            s.close()

    def run(self):
        try:
            while not self.stop.is_set():
                r, _, _ = select.select([self.sniff], [], [], 0.05)
                if r:
                    self.look(self.sniff.recv(65535))
        except (OSError, ValueError):
            pass
        finally:
            self.sniff.close()
            self.send.close()

    def look(self, packet):
        head = (packet[0] & 0x0F) * 4
        if len(packet) < head + 20:
            return
        sport, dport, seq = struct.unpack("!HHI", packet[head:head + 8])
        src = socket.inet_ntoa(packet[12:16])
        dst = socket.inet_ntoa(packet[16:20])
        flags = packet[head + 13]
        if flags & 0x12 != 0x02 or dport != self.port or \
                dst != self.device.address or (src, sport) == self.plug_end:
            return
        self.left -= 1
        if self.left <= 0:
            self.device.refusal_done(self.port)     # the port is open again
        self.reset(dst, src, sport, seq)
        self.device.event("refused", port=self.port, left=self.left,
                          client="%s:%d" % (src, sport))

    def reset(self, src, dst, dport, seq):
        tcp = struct.pack("!HHIIBBHHH", self.port, dport, 0,
                          (seq + 1) & 0xFFFFFFFF, 5 << 4, 0x14, 0, 0, 0)
        tcp = tcp[:16] + struct.pack("!H", tcp_checksum(src, dst, tcp)) + \
            tcp[18:]
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 40, 0, 0x4000, 64,
                         socket.IPPROTO_TCP, 0, socket.inet_aton(src),
                         socket.inet_aton(dst))
        self.send.sendto(ip + tcp, (dst, 0))


# ---------------------------------------------------------------------------
# HTTP listeners

class QuietServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass

    def server_bind(self):
        # HTTPServer's own looks the address up in reverse DNS: a device
        # with a default route would wait seconds per listener for a name
        # server it never reaches. The address itself is the name.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


class Listener:
    def __init__(self, device, port, scheme):
        self.device, self.port, self.scheme = device, port, scheme
        handler = type("BoundHandler", (Handler,),
                       {"device": device, "listener": self})
        self.server = QuietServer((device.address, port), handler,
                                  bind_and_activate=False)
        self.server.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.server_bind()
        self.server.server_activate()
        if scheme == "https":
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(device.cert, device.key)
            self.server.socket = ctx.wrap_socket(
                self.server.socket, server_side=True,
                do_handshake_on_connect=False)
        self.name = "%s:%s:%d" % (scheme, device.address, port)
        self.closed = threading.Event()
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()

    def close(self):
        self.closed.set()
        self.server.shutdown()
        self.server.server_close()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OrvaneHTTP/1.0"
    sys_version = ""
    device = None
    listener = None
    answer_rule = None

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.settimeout(10)
            try:
                self.connection.do_handshake()
            except (ssl.SSLError, OSError):
                self.close_connection = True
                raise ConnectionAbortedError("TLS handshake failed")
        self.connection.settimeout(30)

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    # -- the request's journey ----------------------------------------------------
    def dispatch(self):
        dev = self.device
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        entry = {
            "kind": "request",
            "listener": self.listener.name,
            "port": self.listener.port,
            "scheme": self.listener.scheme,
            "client": "%s:%d" % self.client_address[:2],
            "method": self.command,
            "path": path,
            "target": self.path,
            "version": self.request_version,
            "headers": {k: v for k, v in self.headers.items()},
            "authorization": self.headers.get("Authorization"),
            "soap_action": self.headers.get("SOAPAction"),
            "body": body.decode("utf-8", "replace"),
        }
        self.entry = entry
        soap = None
        if path in SOAP_PATHS and self.command == "POST":
            soap = SoapRequest(body)
            entry["operation"] = soap.op
            entry["soap_version"] = soap.version
            if soap.error:
                entry["soap_error"] = soap.error
        else:
            entry["operation"] = self.web_operation(path)
        operation = entry["operation"]
        dev.count(operation or path)
        fault = dev.take_fault(operation, path, self.listener.port,
                               self.command, soap is not None)
        self.answer_rule = None
        if fault and fault.get("action") == "answer":
            self.answer_rule = fault
            entry["answer"] = fault.get("variant") or "custom"
            fault = None
        drip = None
        if fault and fault.get("action") == "drip":
            entry["fault"] = "drip"
            drip, fault = fault, None
        try:
            if drip:
                self.drip_answer(path, url, body, soap, drip)
                return
            if fault:
                entry["fault"] = fault.get("action")
                if self.apply_fault(fault, soap):
                    return
                del entry["fault"]
            if path in SOAP_PATHS:
                self.handle_soap(path, soap)
            else:
                self.handle_web(path, url, body)
        except Exception as exc:
            # a fault of the simulation itself: say so in the log
            import traceback
            entry["device_error"] = traceback.format_exc()
            dev.event("device_error", error="%s: %s" % (type(exc).__name__,
                                                        exc))
            raise
        finally:
            self.log_entry()

    def log_entry(self):
        """Logs the request once, before its answer goes out, so that a test
        that reads the log as soon as it has the answer finds the line."""
        if not self.entry.get("logged"):
            self.entry["logged"] = True
            self.device.log({k: v for k, v in self.entry.items()
                             if k != "logged"})

    def web_operation(self, path):
        st = self.device.state
        if path == st["description_path"]:
            return "description"
        return {"/jpeg": "jpeg", "/content/login.php": "login",
                "/inject.cgi": "inject"}.get(path, "other")

    # -- answers --------------------------------------------------------------------
    def answer(self, status, body=b"", ctype="text/plain", headers=None):
        self.entry["status"] = status
        self.log_entry()
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        if body or status not in (204, 304):
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        if self.headers.get("Connection", "").lower() == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def envelope_options(self, version):
        """SOAP version, envelope prefix and header an answer rule asks for."""
        rule = self.answer_rule or {}
        prefix = rule.get("prefix") or "SOAP-ENV"
        header = (rule.get("header") or "").replace("{env}", prefix)
        return rule.get("soap") or version, prefix, header

    def send_envelope(self, status, version, prefix, document):
        ctype = ("application/soap+xml; charset=utf-8" if version == "1.2"
                 else "text/xml; charset=utf-8")
        self.answer(status, with_envelope_prefix(document, prefix), ctype)

    def soap_answer(self, version, body_xml, status=200, extra_ns=""):
        version, prefix, header = self.envelope_options(version)
        self.send_envelope(status, version, prefix,
                           soap_envelope(body_xml, version, extra_ns, header))

    def soap_fault(self, version, code, reason, subcode=None, status=500):
        version, prefix, header = self.envelope_options(version)
        self.entry["fault_code"] = code
        self.send_envelope(status, version, prefix,
                           soap_fault(version, code, reason, subcode, header))

    def unauthorized(self):
        self.answer(401, b"", headers={
            "WWW-Authenticate": 'Basic realm="Orvane"'})

    def apply_fault(self, fault, soap):
        action = fault["action"]
        version = fault.get("soap") or (soap.version if soap and soap.version
                                        else "1.1")
        if action == "http401":
            self.unauthorized()
        elif action == "http500":
            self.answer(500, b"")
        elif action == "status":
            body = fault.get("body", "").encode(fault.get("body_encoding",
                                                          "utf-8"))
            self.answer(int(fault.get("status", 500)), body,
                        fault.get("content_type", "text/plain"))
        elif action == "fault":
            self.soap_fault(version, fault.get("code", "Server"),
                            fault.get("reason", "Simulated fault"),
                            fault.get("subcode"),
                            int(fault.get("status", 500)))
        elif action == "wrong_namespace":
            op = (soap.op if soap and soap.op else "Unknown") + "Response"
            self.soap_answer(version, '<w:%s xmlns:w="urn:wrong:namespace"/>'
                             % op)
        elif action == "wrong_envelope":
            self.answer(200, ('<?xml version="1.0"?><e:Envelope '
                              'xmlns:e="urn:wrong:envelope"><e:Body/>'
                              '</e:Envelope>').encode(),
                        "text/xml; charset=utf-8")
        elif action == "not_xml":
            self.answer(200, b"this is not XML", "text/xml")
        elif action == "close":
            self.entry["status"] = None
            self.log_entry()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        elif action == "reset":
            self.entry["status"] = None
            self.log_entry()
            self.reset_connection()
        elif action == "hang":
            self.entry["status"] = None
            self.entry["fault"] = "hang"
            self.close_connection = True
            # logged now: the test may look before the hang ends
            self.log_entry()
            limit = float(fault.get("seconds",
                                    self.device.state["hang_seconds"]))
            deadline = time.monotonic() + limit
            self.hold_open(lambda: time.monotonic() < deadline and
                           not self.listener.closed.is_set())
        elif action == "silent":
            self.silent_at_request(fault)
        elif action == "endless":
            self.endless_answer(fault)
        elif action == "delay":
            time.sleep(float(fault.get("ms", 1000)) / 1000.0)
            return False        # then answer normally
        else:
            return False
        return True

    def silent_at_request(self, fault):
        """The device goes silent the moment this request is in, as if the
        control 'silent' had come just before it: the request is logged, no
        answer and no FIN leave while the silence lasts."""
        self.entry["status"] = None
        self.log_entry()
        self.close_connection = True
        seconds = fault.get("seconds")
        self.device.silence_for(None if seconds is None else float(seconds),
                                "fault")
        # Held open: on loopback (no link to take down) closing it would tell
        # the client at once what a silent device never tells.
        self.hold_open(lambda: self.device.silent)

    def hold_open(self, holding):
        """Keeps the connection without answering while holding() and the
        device runs, until the client gives up."""
        while holding() and not self.device.stop_event.is_set():
            r, _, _ = select.select([self.connection], [], [], 0.1)
            if r:
                try:
                    if not self.connection.recv(4096):
                        break       # the client gave up
                except OSError:
                    break

    def drip_answer(self, path, url, body, soap, fault):
        """The device's own answer, one byte every `ms` milliseconds."""
        real, self.wfile = self.wfile, io.BytesIO()
        try:
            if path in SOAP_PATHS:
                self.handle_soap(path, soap)
            else:
                self.handle_web(path, url, body)
            data = self.wfile.getvalue()
        finally:
            self.wfile = real
        self.close_connection = True
        pause = float(fault.get("ms", 1000)) / 1000.0
        for i in range(len(data)):
            if self.device.stop_event.is_set() or self.listener.closed.is_set():
                return
            try:
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
            except OSError:
                return          # the client gave up
            time.sleep(pause)

    def endless_answer(self, fault):
        """Status 200 and a body that does not end: `head`, then `fill`
        repeated (`bytes` of it in all, else until the client goes or
        `seconds` pass), then `tail`. `length` announces the length of a
        bounded body; otherwise none is given and the connection closes."""
        self.entry["status"] = 200
        self.log_entry()
        head = fault.get("head", "").encode("utf-8")
        tail = fault.get("tail", "").encode("utf-8")
        fill = (fault.get("fill") or "x").encode("utf-8")
        total = fault.get("bytes")
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", fault.get("content_type",
                                                   "text/xml; charset=utf-8"))
        if fault.get("length") and total is not None:
            self.send_header("Content-Length",
                             str(len(head) + int(total) + len(tail)))
        self.send_header("Connection", "close")
        self.end_headers()
        block = fill * max(1, 65536 // len(fill))
        deadline = time.monotonic() + float(
            fault.get("seconds", self.device.state["hang_seconds"]))
        left = None if total is None else int(total)
        try:
            self.wfile.write(head)
            while left is None or left > 0:
                if time.monotonic() > deadline or \
                        self.device.stop_event.is_set() or \
                        self.listener.closed.is_set():
                    return
                piece = block if left is None else block[:left]
                self.wfile.write(piece)
                if left is not None:
                    left -= len(piece)
            self.wfile.write(tail)
            self.wfile.flush()
        except OSError:
            pass                # the client gave up

    def reset_connection(self):
        """Closes with RST and nothing before it. The server would otherwise
        shut the socket down for writing (a FIN) before closing it, and the
        socket only closes once the read side of the handler lets go."""
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                   struct.pack("ii", 1, 0))
        self.rfile.close()
        self.connection.close()

    def authorized(self, soap=None):
        dev = self.device
        if not dev.credentials_required():
            return True
        if dev.basic_ok(self.headers.get("Authorization")):
            self.entry["auth"] = "basic"
            return True
        if soap is not None and dev.token_ok(soap.username_token()):
            self.entry["auth"] = "usernametoken"
            return True
        self.entry["auth"] = "refused"
        return False

    # -- SOAP -----------------------------------------------------------------------
    def handle_soap(self, path, soap):
        dev = self.device
        if self.listener.port not in [int(p) for p in
                                      dev.state.get("soap_ports", [])]:
            self.answer(404, b"Not Found")
            return
        if self.command != "POST" or soap is None:
            self.answer(405, b"Method Not Allowed",
                        headers={"Allow": "POST"})
            return
        if soap.error == "VersionMismatch":
            self.soap_fault("1.1", "VersionMismatch", "Unknown envelope")
            return
        if soap.error:
            self.soap_fault(soap.version or "1.1", "Client", soap.error)
            return
        strict = bool(dev.state.get("strict"))
        why = strict and self.content_type_error(soap)
        if why:
            self.shape_fault(soap, why)
            return
        if not self.authorized(soap):
            self.unauthorized()
            return
        expected = SOAP_PATHS[path]
        if soap.op_ns != expected:
            self.soap_fault(soap.version, "Client",
                            "Operation %s in namespace %s is not served here"
                            % (soap.op, soap.op_ns),
                            "ter:InvalidArgVal")
            return
        if strict:
            why = self.shape_error(soap, expected)
            if why:
                self.shape_fault(soap, why)
                return
        rule = self.answer_rule
        if rule and ("inner" in rule or "fault" in rule):
            self.variant_answer(soap, expected, rule)
            return
        handler = None
        if soap.op in (CFG_OPS if expected == NS_CFG else SWU_OPS):
            handler = getattr(self, "op_%s" % soap.op, None)
        if expected == NS_TDS:
            handler = getattr(self, "onvif_%s" % soap.op, None)
        if handler is None:
            self.soap_fault(soap.version, "Receiver",
                            "Action %s is not supported" % soap.op,
                            "ter:ActionNotSupported")
            return
        handler(soap)

    def variant_answer(self, soap, service, rule):
        if "fault" in rule:
            self.soap_fault(soap.version, rule["fault"],
                            rule.get("reason", "Simulated fault"),
                            rule.get("subcode"), int(rule.get("status", 500)))
            return
        inner = rule["inner"]
        if callable(inner):
            inner = inner(self.device.state)
        element = rule.get("element") or soap.op + "Response"
        if service == NS_TDS:
            body = ('<tds:%s xmlns:tds="%s" xmlns:tt="%s">%s</tds:%s>'
                    % (element, NS_TDS, NS_TT, inner, element))
        else:
            prefix = "ns1" if service == NS_CFG else "ns2"
            body = ('<%s:%s xmlns:%s="%s">%s</%s:%s>'
                    % (prefix, element, prefix, service, inner, prefix,
                       element))
        self.soap_answer(soap.version, body, int(rule.get("status", 200)))

    # strict checks -------------------------------------------------------------
    def content_type_error(self, soap):
        ctype = self.headers.get("Content-Type", "")
        media = ctype.split(";", 1)[0].strip().lower()
        due = "application/soap+xml" if soap.version == "1.2" else "text/xml"
        if media != due:
            return ("Content-Type %r does not fit a SOAP %s envelope (%s due)"
                    % (ctype, soap.version, due))
        return None

    def shape_error(self, soap, service):
        """Why the request differs from what a correct client sends."""
        if service != NS_TDS and self.device.state.get("strict_soap_action",
                                                       True):
            action = (self.headers.get("SOAPAction") or "").strip()
            if soap.version == "1.2" and not action:
                ctype = self.headers.get("Content-Type", "")
                if 'action="' in ctype:
                    action = '"%s"' % ctype.split('action="', 1)[1].split(
                        '"', 1)[0]
            if action != '"%s#%s"' % (service, soap.op):
                return "SOAPAction %s does not name %s#%s" % (
                    action or "(none)", service, soap.op)
        shapes = ONVIF_SHAPES if service == NS_TDS else VENDOR_SHAPES
        members = shapes.get(soap.op)
        if members is None:
            return None         # answered as not supported
        return check_members(soap.element, members, soap.op,
                             namespace_prefixes(soap.body))

    def shape_fault(self, soap, why):
        self.entry["shape_error"] = why
        self.soap_fault(soap.version, "Client", "Malformed request: %s" % why)

    # ONVIF device management -----------------------------------------------------
    def onvif_reply(self, soap, op, inner=""):
        self.soap_answer(soap.version, '<tds:%sResponse>%s</tds:%sResponse>'
                         % (op, inner, op),
                         extra_ns=' xmlns:tds="%s" xmlns:tt="%s"'
                         % (NS_TDS, NS_TT))

    def onvif_GetNetworkInterfaces(self, soap):
        self.onvif_reply(soap, "GetNetworkInterfaces",
                         interface_xml(self.device.state))

    def onvif_GetNetworkDefaultGateway(self, soap):
        gw = self.device.state.get("gateway") or ""
        inner = "<tds:NetworkGateway>%s</tds:NetworkGateway>" % (
            tt("IPv4Address", gw) if gw else "")
        self.onvif_reply(soap, "GetNetworkDefaultGateway", inner)

    @staticmethod
    def dns_entries(tag, servers):
        out = ""
        for server in servers:
            if is_ipv4(server):
                out += "<tt:%s>%s%s</tt:%s>" % (
                    tag, tt("Type", "IPv4"), tt("IPv4Address", server), tag)
            else:
                out += "<tt:%s>%s%s</tt:%s>" % (
                    tag, tt("Type", "IPv6"), tt("IPv6Address", server), tag)
        return out

    def onvif_GetDNS(self, soap):
        st = self.device.state
        inner = ("<tds:DNSInformation>%s%s%s</tds:DNSInformation>"
                 % (tt("FromDHCP", xbool(st["dns_from_dhcp"])),
                    self.dns_entries("DNSFromDHCP", st.get("dhcp_dns", [])),
                    self.dns_entries("DNSManual", st.get("dns", []))))
        self.onvif_reply(soap, "GetDNS", inner)

    def onvif_SetNetworkInterfaces(self, soap):
        dev = self.device
        token = soap.text("InterfaceToken")
        if token != dev.state["interface_token"]:
            self.soap_fault(soap.version, "Sender",
                            "Unknown interface token %r" % token,
                            "ter:InvalidNetworkInterface")
            return
        iface = soap.member("NetworkInterface")
        changes = {}
        mtu = child_text(iface, "MTU")
        if mtu:
            changes["mtu"] = int(mtu)
        ipv4 = children(iface, "IPv4")
        if ipv4:
            dhcp = child_text(ipv4[0], "DHCP")
            if dhcp is not None:
                changes["dhcp"] = parse_bool(dhcp)
            manual = children(ipv4[0], "Manual")
            if manual:
                address = child_text(manual[0], "Address", "")
                prefix = child_text(manual[0], "PrefixLength", "")
                if not is_ipv4(address) or not prefix.isdigit() or \
                        not 0 < int(prefix) <= 32:
                    self.soap_fault(soap.version, "Sender",
                                    "Invalid IPv4 address %r/%r"
                                    % (address, prefix),
                                    "ter:InvalidIPv4Address")
                    return
                changes["address"] = address
                changes["prefix"] = int(prefix)
        mode = dev.state.get("interface_apply", "reboot")
        if mode == "now_drop":
            # applied, and the connection that carried it is gone
            dev.apply_now(changes)
            self.entry["status"] = None
            self.entry["dropped"] = True
            self.log_entry()
            self.reset_connection()
            return
        if mode == "now":
            self.onvif_reply(soap, "SetNetworkInterfaces",
                             "<tds:RebootNeeded>false</tds:RebootNeeded>")
            dev.later(dev.apply_now, changes)
            return
        with dev.lock:
            dev.pending.update(changes)
        dev.event("pending", operation="SetNetworkInterfaces", changes=changes)
        self.onvif_reply(soap, "SetNetworkInterfaces",
                         "<tds:RebootNeeded>true</tds:RebootNeeded>")

    def onvif_SetNetworkDefaultGateway(self, soap):
        dev = self.device
        addresses = [(n.text or "").strip() for n in soap.element
                     if local_name(n.tag) == "IPv4Address"]
        for a in addresses:
            if not is_ipv4(a):
                self.soap_fault(soap.version, "Sender",
                                "Invalid gateway %r" % a,
                                "ter:InvalidGatewayAddress")
                return
        dev.set_network("SetNetworkDefaultGateway",
                        {"gateway": addresses[0] if addresses else ""})
        self.onvif_reply(soap, "SetNetworkDefaultGateway")

    def onvif_SetDNS(self, soap):
        dev = self.device
        from_dhcp = parse_bool(soap.text("FromDHCP", "false"))
        servers = []
        for entry in soap.element:
            if local_name(entry.tag) != "DNSManual":
                continue
            v4 = child_text(entry, "IPv4Address")
            v6 = child_text(entry, "IPv6Address")
            if v4 is not None:
                if not is_ipv4(v4.strip()):
                    self.soap_fault(soap.version, "Sender",
                                    "Invalid DNS server %r" % v4,
                                    "ter:InvalidIPv4Address")
                    return
                servers.append(v4.strip())
            elif v6:
                servers.append(v6.strip())
        dev.set_network("SetDNS", {"dns_from_dhcp": from_dhcp,
                                   "dns": servers})
        self.onvif_reply(soap, "SetDNS")

    def onvif_SystemReboot(self, soap):
        dev = self.device
        self.onvif_reply(soap, "SystemReboot", tt("Message", "Rebooting")
                         .replace("tt:", "tds:"))
        dev.reboot("SystemReboot")

    def onvif_SetSystemFactoryDefault(self, soap):
        dev = self.device
        kind = soap.text("FactoryDefault", "")
        if kind not in ("Hard", "Soft"):
            self.soap_fault(soap.version, "Sender",
                            "FactoryDefault must be Hard or Soft",
                            "ter:InvalidArgVal")
            return
        self.entry["factory_default"] = kind
        self.onvif_reply(soap, "SetSystemFactoryDefault")
        dev.reboot("SetSystemFactoryDefault", factory=True)

    def onvif_GetDeviceInformation(self, soap):
        st = self.device.state
        inner = "".join("<tds:%s>%s</tds:%s>" % (k, xml_escape(str(v)), k)
                        for k, v in (("Manufacturer", st["manufacturer"]),
                                     ("Model", st["model_name"]),
                                     ("FirmwareVersion",
                                      st["firmware_version"]),
                                     ("SerialNumber", st["serial"]),
                                     ("HardwareId", st["model_number"])))
        self.onvif_reply(soap, "GetDeviceInformation", inner)

    def onvif_GetSystemDateAndTime(self, soap):
        t = datetime.datetime.utcnow()
        inner = ("<tds:SystemDateAndTime>%s%s<tt:UTCDateTime><tt:Time>%s%s%s"
                 "</tt:Time><tt:Date>%s%s%s</tt:Date></tt:UTCDateTime>"
                 "</tds:SystemDateAndTime>"
                 % (tt("DateTimeType", "Manual"),
                    tt("DaylightSavings", "false"),
                    tt("Hour", t.hour), tt("Minute", t.minute),
                    tt("Second", t.second), tt("Year", t.year),
                    tt("Month", t.month), tt("Day", t.day)))
        self.onvif_reply(soap, "GetSystemDateAndTime", inner)

    def onvif_GetHostname(self, soap):
        st = self.device.state
        inner = ("<tds:HostnameInformation>%s%s</tds:HostnameInformation>"
                 % (tt("FromDHCP", xbool(st["dhcp"])),
                    tt("Name", st["hostname"])))
        self.onvif_reply(soap, "GetHostname", inner)

    def onvif_GetCapabilities(self, soap):
        xaddr = "http://%s:%d%s" % (self.device.address, self.listener.port,
                                    PATH_ONVIF)
        inner = ("<tds:Capabilities><tt:Device>%s</tt:Device><tt:Extension>"
                 "<tt:DeviceIO>%s%s%s%s</tt:DeviceIO></tt:Extension>"
                 "</tds:Capabilities>"
                 % (tt("XAddr", xaddr), tt("XAddr", xaddr),
                    tt("VideoSources", 1), tt("VideoOutputs", 0),
                    tt("RelayOutputs", 0)))
        self.onvif_reply(soap, "GetCapabilities", inner)

    def onvif_GetServices(self, soap):
        xaddr = "http://%s:%d%s" % (self.device.address, self.listener.port,
                                    PATH_ONVIF)
        inner = ("<tds:Service><tds:Namespace>%s</tds:Namespace>"
                 "<tds:XAddr>%s</tds:XAddr><tds:Version><tt:Major>1</tt:Major>"
                 "<tt:Minor>0</tt:Minor></tds:Version></tds:Service>"
                 % (NS_TDS, xaddr))
        self.onvif_reply(soap, "GetServices", inner)

    # vendor services ---------------------------------------------------------------
    def vendor_reply(self, soap, ns, op, inner=""):
        prefix = "ns1" if ns == NS_CFG else "ns2"
        self.soap_answer(soap.version, '<%s:%sResponse xmlns:%s="%s">%s'
                         '</%s:%sResponse>'
                         % (prefix, op, prefix, ns, inner, prefix, op))

    def op_GetLocation(self, soap):
        self.vendor_reply(soap, NS_CFG, "GetLocation",
                          "<location>%s</location>"
                          % xml_escape(self.device.location()))

    def op_SetDescription(self, soap):
        dev = self.device
        with dev.lock:
            dev.state["set_description"] = {
                "location": soap.text("location"),
                "actionVersion": soap.text("actionVersion")}
        self.vendor_reply(soap, NS_CFG, "SetDescription")

    def op_GetModelName(self, soap):
        self.vendor_reply(soap, NS_CFG, "GetModelName",
                          "<modelName>%s</modelName>"
                          % xml_escape(self.device.state["model_name"]))

    def op_GetModelNumber(self, soap):
        self.vendor_reply(soap, NS_CFG, "GetModelNumber",
                          "<modelNumber>%s</modelNumber>"
                          % xml_escape(self.device.state["model_number"]))

    def op_IsRegistered(self, soap):
        self.vendor_reply(soap, NS_CFG, "IsRegistered",
                          '<isRegistered xsi:type="xsd:int">%d</isRegistered>'
                          % int(self.device.state["is_registered"]))

    def op_Restart(self, soap):
        self.vendor_reply(soap, NS_CFG, "Restart")
        self.device.reboot("Restart")

    def op_ResetConfiguration(self, soap):
        dev = self.device
        with dev.lock:
            dev.state["vendor_config"] = copy.deepcopy(
                dev.factory_state["vendor_config"])
        self.vendor_reply(soap, NS_CFG, "ResetConfiguration")

    def op_ResetSecurity(self, soap):
        dev = self.device
        with dev.lock:
            dev.state["username"] = dev.factory_state.get(
                "factory", {}).get("username", "")
            dev.state["password"] = dev.factory_state.get(
                "factory", {}).get("password", "")
        dev.event("security_reset")
        self.vendor_reply(soap, NS_CFG, "ResetSecurity")

    def op_ResetSynced(self, soap):
        dev = self.device
        with dev.lock:
            dev.state["vendor_config"]["isSynced"] = False
        self.vendor_reply(soap, NS_CFG, "ResetSynced")

    def op_GetConfiguration(self, soap):
        cfg = self.device.state["vendor_config"]
        parts = ['<orvaneConfig xsi:type="ns1:OrvaneConfig">']
        for key in ("renewInterval", "startupInterval"):
            parts.append('<%s xsi:type="xsd:int">%d</%s>'
                         % (key, int(cfg.get(key, 0)), key))
        if cfg.get("ntpAddress") is not None:
            parts.append("<ntpAddress>%s</ntpAddress>"
                         % xml_escape(str(cfg["ntpAddress"])))
        parts.append("<shutdownWatchdogTimeout>%s</shutdownWatchdogTimeout>"
                     % xbool(cfg.get("shutdownWatchdogTimeout")))
        for key in ("isDefault", "allowSystemUpdate", "isSynced"):
            if cfg.get(key) is not None:
                parts.append("<%s>%s</%s>" % (key, xbool(cfg[key]), key))
        if cfg.get("dstChangeTime") is not None:
            parts.append("<dstChangeTime>%s</dstChangeTime>"
                         % xml_escape(str(cfg["dstChangeTime"])))
        for key in ("dstOffset", "gmtOffset"):
            if cfg.get(key) is not None:
                parts.append('<%s xsi:type="xsd:int">%d</%s>'
                             % (key, int(cfg[key]), key))
        ssdp = cfg.get("ssdp") or {}
        attrs = "".join(' %s="%s"' % (k, (xbool(ssdp[k]) if k != "ttl"
                                            else int(ssdp[k])))
                        for k in ("ttl", "in", "out", "search") if k in ssdp)
        parts.append('<ssdp xsi:type="ns1:SSDP"%s>%s</ssdp>'
                     % (attrs, xml_escape(str(ssdp.get("text", "")))))
        pool = cfg.get("threadPool") or {}
        parts.append('<threadPool xsi:type="ns1:ThreadPool">%s</threadPool>'
                     % "".join('<%s xsi:type="xsd:int">%d</%s>'
                               % (k, int(pool.get(k, 0)), k)
                               for k in ("minThreads", "maxThreads",
                                         "jobsPerThread", "threadIdleTime")))
        parts.append("</orvaneConfig>")
        self.vendor_reply(soap, NS_CFG, "GetConfiguration", "".join(parts))

    def op_SetConfiguration(self, soap):
        dev = self.device
        node = soap.member("orvaneConfig")
        if node is None:
            self.soap_fault(soap.version, "Client", "orvaneConfig missing")
            return
        cfg = {}
        try:
            for child in node:
                key = local_name(child.tag)
                text = (child.text or "").strip()
                if key in ("renewInterval", "startupInterval", "dstOffset",
                           "gmtOffset"):
                    cfg[key] = int(text)
                elif key in ("shutdownWatchdogTimeout", "isDefault",
                             "allowSystemUpdate", "isSynced"):
                    if text not in ("true", "false", "1", "0"):
                        raise ValueError("%s: %r is no boolean" % (key, text))
                    cfg[key] = parse_bool(text)
                elif key == "ssdp":
                    ssdp = {"text": child.text or ""}
                    for attr, value in child.attrib.items():
                        name = local_name(attr)
                        if name == "ttl":
                            ssdp["ttl"] = int(value)
                        elif name in ("in", "out", "search"):
                            ssdp[name] = parse_bool(value)
                    cfg["ssdp"] = ssdp
                elif key == "threadPool":
                    cfg["threadPool"] = {local_name(c.tag): int(c.text or 0)
                                         for c in child}
                else:
                    cfg[key] = child.text or ""
        except ValueError as exc:
            self.soap_fault(soap.version, "Client", "Invalid value: %s" % exc)
            return
        with dev.lock:
            dev.state["vendor_config"].update(cfg)
            dev.state["vendor_config_model"] = soap.text("modelName")
        self.vendor_reply(soap, NS_CFG, "SetConfiguration")

    def op_Update(self, soap):
        dev = self.device
        manifest = soap.text("manifestURL")
        update = soap.text("updateURL")
        model = soap.text("modelName")
        backoff = soap.text("backoffInterval")
        if not manifest or not update:
            self.soap_fault(soap.version, "Client",
                            "manifestURL and updateURL are required")
            return
        try:
            backoff = int(backoff) if backoff not in (None, "") else None
        except ValueError:
            self.soap_fault(soap.version, "Client", "backoffInterval")
            return
        started = dev.start_update(model, manifest, update, backoff)
        self.vendor_reply(soap, NS_SWU, "Update",
                          '<updating xsi:type="xsd:int">%d</updating>'
                          % (1 if started else 0))

    def op_GetModules(self, soap):
        self.vendor_reply(soap, NS_SWU, "GetModules",
                          module_catalog(self.device.state))

    # -- the web interface -------------------------------------------------------------
    def handle_web(self, path, url, body):
        dev = self.device
        st = dev.state
        op = self.entry["operation"]
        if op == "description" and self.command in ("GET", "HEAD"):
            self.answer(200, self.description(), "text/xml; charset=utf-8")
            return
        if op == "jpeg" and self.command in ("GET", "HEAD"):
            if not self.authorized():
                self.unauthorized()
                return
            if st["login_mode"] == "cookie" and \
                    self.session_id() not in dev.sessions:
                self.entry["login_needed"] = True
                self.answer(int(st["login_reject_status"]),
                            b"<html><body>Please log in</body></html>",
                            "text/html")
                return
            mode = st["jpeg_mode"]
            if mode == "empty":
                self.answer(200, b"", "image/jpeg")
            elif mode == "html":
                self.answer(200, b"<html><body>No picture</body></html>",
                            "text/html")
            else:
                self.answer(200, dev.jpeg, "image/jpeg")
            return
        if op == "login":
            self.handle_login(body)
            return
        if op == "inject" and self.command == "POST":
            self.handle_inject(body)
            return
        if path == "/" and self.command in ("GET", "HEAD"):
            self.answer(200, ("<html><body>%s</body></html>"
                              % xml_escape(st["name"])).encode(), "text/html")
            return
        self.answer(404, b"Not Found")

    def session_id(self):
        cookies = self.headers.get("Cookie", "")
        name = self.device.state["session_cookie"]
        for part in cookies.split(";"):
            key, _, value = part.strip().partition("=")
            if key == name:
                return value
        return None

    def handle_login(self, body):
        dev = self.device
        st = dev.state
        form = ('<html><body><form method="post" action="/content/login.php">'
                '<input name="username"/><input name="password" '
                'type="password"/></form></body></html>').encode()
        if self.command != "POST":
            self.answer(200, form, "text/html")
            return
        fields = urllib.parse.parse_qs(body.decode("latin-1"),
                                       keep_blank_values=True)
        user = fields.get("username", [""])[0]
        password = fields.get("password", [""])[0]
        self.entry["login_user"] = user
        ok = (not dev.credentials_required()) or (
            user == st["username"] and password == st["password"])
        self.entry["login_ok"] = ok
        sid = self.session_id()
        headers = {}
        if not sid:
            sid = "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789")
                          for _ in range(26))
            headers["Set-Cookie"] = "%s=%s; path=/" % (st["session_cookie"], sid)
        if ok:
            with dev.lock:
                dev.sessions.add(sid)
            self.answer(200, b"<html><body>Welcome</body></html>",
                        "text/html", headers)
        else:
            self.answer(200, form, "text/html", headers)

    def handle_inject(self, body):
        if not self.authorized():
            self.unauthorized()
            return
        fields = urllib.parse.parse_qs(body.decode("latin-1"),
                                       keep_blank_values=True)
        if "encoded_file" not in fields:
            self.entry["script_error"] = "no encoded_file field"
            self.answer(400, b"encoded_file missing")
            return
        try:
            script = base64.b64decode(fields["encoded_file"][0],
                                      validate=True)
        except Exception:
            self.entry["script_error"] = "not Base64"
            self.answer(400, b"encoded_file is not Base64")
            return
        dev = self.device
        text = script.decode("utf-8", "replace")
        self.entry["script"] = text
        self.entry["script_bytes"] = len(script)
        name = friendly_name_from(text, dev.state.get("name_pattern"))
        if name is not None:
            with dev.lock:
                dev.state["name"] = name
            self.entry["new_name"] = name
            dev.event("renamed", friendly_name=name)
        self.answer(200, b"OK")
        seconds = dev.state.get("script_reboot_seconds")
        if seconds:
            dev.reboot("script", seconds=seconds)

    def description(self):
        st = self.device.state
        if st.get("description_override") is not None:
            return st["description_override"].encode("utf-8")

        def el(name, value):
            return "<%s>%s</%s>" % (name, xml_escape(str(value)), name)
        services = ""
        for stype, sid, path in (
                (NS_CFG, "urn:orvane-com:serviceId:OrvaneConfiguration1",
                 PATH_CFG),
                (NS_SWU, "urn:orvane-com:serviceId:SoftwareUpdate1",
                 PATH_SWU)):
            services += ("<service>%s%s%s%s%s</service>"
                         % (el("serviceType", stype), el("serviceId", sid),
                            el("controlURL", path),
                            el("eventSubURL", path.replace("control",
                                                           "event")),
                            el("SCPDURL", path.replace("/control/", "/scpd/")
                               + ".xml")))
        extra = "".join(el(k, v) for k, v in
                        (st.get("description_extra") or {}).items())
        doc = ('<?xml version="1.0" encoding="utf-8"?>\n'
               '<root xmlns="urn:schemas-upnp-org:device-1-0">'
               "<specVersion><major>1</major><minor>0</minor></specVersion>"
               "<device>%s%s%s%s%s%s%s%s%s%s%s%s<serviceList>%s</serviceList>"
               "</device></root>"
               % (el("deviceType", BASIC_DEVICE), el("friendlyName", st["name"]),
                  el("manufacturer", st["manufacturer"]),
                  el("manufacturerURL", st["manufacturer_url"]),
                  el("modelDescription", st["model_description"]),
                  el("modelName", st["model_name"]),
                  el("modelNumber", st["model_number"]),
                  el("serialNumber", st["serial"]),
                  el(st.get("mac_tag") or "macAddress", st["mac"]),
                  el("UDN", st["udn"]),
                  el("presentationURL", "http://%s/" % st["address"]),
                  extra, services))
        return doc.encode("utf-8")


# ---------------------------------------------------------------------------
# SSDP

def search_difference(data):
    """Where a search differs from the program's 121 bytes."""
    for i, (got, due) in enumerate(zip(data, M_SEARCH)):
        if got != due:
            return ("byte %d is %r, not %r (near %r)"
                    % (i, bytes([got]), bytes([due]), data[max(0, i - 12):i + 12]))
    return "%d bytes, not %d" % (len(data), len(M_SEARCH))


class SsdpResponder:
    def __init__(self, device):
        self.device = device
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM,
                                  socket.IPPROTO_UDP)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if hasattr(socket, "SO_REUSEPORT"):
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        # only the groups this socket joined itself (IP_MULTICAST_ALL = 49)
        try:
            self.sock.setsockopt(socket.IPPROTO_IP, 49, 0)
        except OSError:
            pass
        self.sock.bind((SSDP_GROUP, SSDP_PORT))
        mreq = socket.inet_aton(SSDP_GROUP) + socket.inet_aton(device.address)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
        self.reply = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.reply.bind((device.address, 0))
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop.set()
        for s in (self.sock, self.reply):
            try:
                s.close()
            except OSError:
                pass

    def run(self):
        while not self.stop.is_set():
            try:
                r, _, _ = select.select([self.sock], [], [], 0.1)
                if not r:
                    continue
                data, sender = self.sock.recvfrom(4096)
            except (OSError, ValueError):
                return
            self.handle(data, sender)

    def handle(self, data, sender):
        dev = self.device
        text = data.decode("latin-1")
        lines = text.split("\r\n")
        headers = {}
        for line in lines[1:]:
            key, sep, value = line.partition(":")
            if sep:
                headers[key.strip().upper()] = value.strip()
        entry = {"kind": "ssdp", "listener": "ssdp:%s" % dev.address,
                 "client": "%s:%d" % sender, "request_line": lines[0],
                 "headers": headers, "body": text}
        if dev.state.get("strict") and data != M_SEARCH:
            entry["shape_error"] = search_difference(data)
        st = headers.get("ST", "")
        if not lines[0].startswith("M-SEARCH * HTTP/1.1") or \
                headers.get("MAN", "").strip('"') != "ssdp:discover":
            entry["answered"] = False
            dev.log(entry)
            return
        targets = []
        if st == "ssdp:all":
            targets = ["upnp:rootdevice", dev.state["udn"], BASIC_DEVICE]
        elif st in ("upnp:rootdevice", BASIC_DEVICE, dev.state["udn"]):
            targets = [st]
        variant = dev.state.get("ssdp_variant", "normal")
        entry["answered"] = bool(targets) and variant != "silent"
        entry["variant"] = variant
        dev.log(entry)
        if not entry["answered"]:
            return
        try:
            mx = max(0, min(5, int(headers.get("MX", "1"))))
        except ValueError:
            mx = 1
        delay = random.uniform(0, min(mx * 1000,
                                      dev.state["ssdp_max_delay_ms"])) / 1000
        threading.Timer(delay, self.answer, args=(targets, sender)).start()

    def message(self, target):
        dev = self.device
        st = dev.state
        variant = st.get("ssdp_variant", "normal")
        location = dev.location()
        if variant == "no_port":
            location = "http://%s%s" % (dev.address, st["description_path"])
        elif variant == "hostname":
            location = "http://%s:%d%s" % (st["hostname"],
                                           dev.description_port(),
                                           st["description_path"])
        usn = st["udn"] if target == st["udn"] else "%s::%s" % (st["udn"],
                                                                target)
        loc_header = "Location" if variant == "lowercase" else "LOCATION"
        date = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime())
        msg = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n"
               "DATE: %s\r\nEXT:\r\n%s: %s\r\n"
               "SERVER: Linux/4.9 UPnP/1.0 Orvane/1.0\r\nST: %s\r\nUSN: %s\r\n"
               % (date, loc_header, location, target, usn))
        if variant == "oversized":
            size = int(st.get("ssdp_size", 2048))
            filler = "X-PAD: "
            room = size - len(msg) - len(filler) - 4
            msg += filler + "x" * max(0, room) + "\r\n"
        elif variant == "nul":
            msg += "X-NUL: before\x00after\r\n"
        msg += "\r\n"
        if variant == "empty":
            return b""
        return msg.encode("latin-1")

    def answer(self, targets, sender):
        if self.stop.is_set():
            return
        repeat = max(1, int(self.device.state.get("ssdp_repeat", 1)))
        for target in targets:
            data = self.message(target)
            for _ in range(repeat):
                try:
                    self.reply.sendto(data, sender)
                except OSError:
                    return


# ---------------------------------------------------------------------------
# Control socket: one JSON object per line in, one per line out.

class ControlServer:
    def __init__(self, device, path):
        self.device = device
        self.path = path
        if os.path.exists(path):
            os.unlink(path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(16)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.device.stop_event.is_set():
            try:
                r, _, _ = select.select([self.sock], [], [], 0.1)
                if not r:
                    continue
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,),
                             daemon=True).start()

    def serve(self, conn):
        with conn:
            f = conn.makefile("rwb")
            for line in f:
                line = line.strip()
                if not line:
                    continue
                req = line.decode("utf-8", "replace")
                try:
                    req = json.loads(req)
                    if not isinstance(req, dict):
                        raise ValueError("a command is a JSON object")
                    reply = self.device.control(req)
                except Exception as exc:
                    reply = {"ok": False, "error": "%s: %s"
                             % (type(exc).__name__, exc)}
                if not (isinstance(req, dict) and req.get("cmd") in
                        ("get", "ping")):
                    self.device.log({"kind": "control", "request": req,
                                     "ok": reply.get("ok"),
                                     "error": reply.get("error")})
                f.write((json.dumps(reply) + "\n").encode())
                f.flush()

    def close(self):
        try:
            self.sock.close()
            os.unlink(self.path)
        except OSError:
            pass


# ---------------------------------------------------------------------------
# Start-up

# Interfaces that reach nothing outside the machine. A namespace made by
# unshare -n has only lo up; a lab device's namespace has lo and one veth end.
VIRTUAL_KINDS = ("veth", "bridge", "dummy")


def real_interfaces():
    """Interfaces of this namespace that may lead to a real network.

    /sys/class/net shows the namespace sysfs was mounted in, so ask the
    kernel through ip; when that fails, assume the worst.
    """
    try:
        out = subprocess.run(["ip", "-d", "-j", "link", "show"],
                             capture_output=True, check=True,
                             timeout=10).stdout
        links = json.loads(out)
    except (OSError, subprocess.SubprocessError, ValueError):
        return ["(the interfaces cannot be listed)"]
    found = []
    for link in links:
        # lo, and interfaces that are down (the kernel's fallback tunnels
        # appear, down, in every new namespace)
        if link.get("link_type") == "loopback" or \
                "UP" not in (link.get("flags") or []):
            continue
        kind = (link.get("linkinfo") or {}).get("info_kind")
        if kind not in VIRTUAL_KINDS:
            found.append("%s (%s)" % (link.get("ifname"), kind or "hardware"))
    return found


def in_initial_netns():
    """True when this looks like the machine's own network namespace.

    The namespaces made by unshare -n and by scripts/lab share nothing with
    PID 1's, have no default route and hold only loopback, veth, bridge and
    dummy interfaces; any other sign means a real network.
    """
    if real_interfaces():
        return True
    try:
        if os.stat("/proc/self/ns/net").st_ino == \
                os.stat("/proc/1/ns/net").st_ino:
            return True
    except OSError:
        pass        # PID 1's namespace may not be readable here
    try:
        with open("/proc/net/route") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if len(fields) > 7 and fields[1] == "00000000" and \
                        fields[7] == "00000000":
                    return True
    except OSError:
        return True
    return False


def die_with_parent():
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGTERM)     # PR_SET_PDEATHSIG
    except OSError:
        pass


def make_certificate(directory, address):
    cert = os.path.join(directory, "device-cert.pem")
    key = os.path.join(directory, "device-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec",
                    "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", cert, "-days", "2",
                    "-subj", "/CN=%s" % address],
                   check=True, capture_output=True)
    return cert, key


def parse_value(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--config", action="append", default=[],
                    help="JSON file with device settings (repeatable; "
                         "later files win)")
    ap.add_argument("--address", help="IPv4 address to listen on")
    ap.add_argument("--set", action="append", default=[], metavar="KEY=VALUE",
                    help="one setting (VALUE read as JSON when it parses)")
    ap.add_argument("--log", help="JSON-lines request log")
    ap.add_argument("--control", help="unix socket for control commands")
    ap.add_argument("--state-dir", default=None,
                    help="folder for the certificate and ready file")
    ap.add_argument("--ready-file", help="written once every port listens")
    ap.add_argument("--ready-fd", type=int, metavar="FD",
                    help="an open descriptor: one line (the ready file's JSON) "
                         "is written to it once every port listens, then it "
                         "is closed (stdout and stderr stay open)")
    ap.add_argument("--time-scale", type=float, default=1000.0,
                    help="real milliseconds per device second")
    ap.add_argument("--netns-interface", default=None,
                    help="interface this device owns in its own namespace")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--die-with-parent", action="store_true")
    ap.add_argument("--allow-initial-netns", action="store_true",
                    help=argparse.SUPPRESS)
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args(argv)

    if in_initial_netns() and not args.allow_initial_netns:
        sys.stderr.write("fakedev: refusing to run in the machine's own "
                         "network namespace; use unshare -n or scripts/lab\n")
        return 2
    if args.die_with_parent:
        die_with_parent()

    config = {}
    for path in args.config:
        with open(path) as f:
            loaded = json.load(f)
        if not isinstance(loaded, dict):
            ap.error("%s: the configuration must be a JSON object" % path)
        config.update(loaded)
    for item in args.set:
        key, sep, value = item.partition("=")
        if not sep:
            ap.error("--set needs KEY=VALUE")
        config[key] = parse_value(value)
    if args.address:
        config["address"] = args.address
    if not is_ipv4(config.get("address", DEFAULTS["address"])):
        ap.error("the address must be a dotted IPv4 address")

    state_dir = args.state_dir or os.path.dirname(os.path.abspath(
        args.log or args.control or ".")) or "."
    os.makedirs(state_dir, exist_ok=True)
    args.state_dir = state_dir
    device = Device(config, args)
    if device.state.get("https") and not (args.tls_cert and args.tls_key):
        device.cert, device.key = make_certificate(state_dir, device.address)

    signal.signal(signal.SIGTERM, lambda *a: device.stop_event.set())
    signal.signal(signal.SIGINT, lambda *a: device.stop_event.set())
    device.setup_interface()
    try:
        device.open_listeners()
    except OSError as exc:
        sys.stderr.write("fakedev: cannot listen on %s: %s\n"
                         % (device.address, exc))
        return 1
    device.started = True
    device.set_icmp_echo()
    control = ControlServer(device, args.control) if args.control else None
    device.event("start", address=device.address,
                 ports=sorted(device.ports()), pid=os.getpid())
    ready = json.dumps({"pid": os.getpid(), "address": device.address,
                        "location": device.location()})
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w") as f:
            f.write(ready)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    if args.ready_fd is not None:
        # Whoever started the device reads this line instead of polling.
        os.write(args.ready_fd, (ready + "\n").encode())
        if args.ready_fd > 2:
            os.close(args.ready_fd)
    while not device.stop_event.wait(0.2):
        pass
    device.event("stop")
    device.close_listeners()
    if control:
        control.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
