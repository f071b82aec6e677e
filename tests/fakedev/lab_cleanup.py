#!/usr/bin/python3
"""scripts/lab leaves no process, namespace or folder behind.

Runs the lab three ways: a command that ends, a command that fails, and a
run interrupted from outside (SIGINT to its process group, as Ctrl-C does,
and SIGTERM); then looks for the processes and the folder it had.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
LAB = os.path.join(ROOT, "scripts", "lab")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:    # a zombie is gone for our purpose
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


class Cleanup(unittest.TestCase):
    def run_lab(self, command, interrupt=None):
        with tempfile.TemporaryDirectory() as out:
            info = os.path.join(out, "info")
            # The command says when the lab is up: its first line, the lab's
            # folder, once the devices are listed.
            script = ('cp "$LAB_DIR/devices.json" %s; echo "$LAB_DIR"; %s'
                      % (info, command))
            proc = subprocess.Popen(
                [LAB, "--quiet", "--devices", "2", "--timeout", "60", "--",
                 "sh", "-c", script], start_new_session=True,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            lab_dir = proc.stdout.readline().strip()
            self.assertTrue(lab_dir, "the lab did not start")
            with open(info) as f:
                devices = json.load(f)
            self.assertEqual(len(devices), 2)
            if interrupt:
                self.assertTrue(all(alive(d["pid"]) for d in devices))
                time.sleep(0.3)
                os.killpg(proc.pid, interrupt)
            rc = proc.wait(30)
            proc.stdout.close()
            time.sleep(0.2)
            for d in devices:
                self.assertFalse(alive(d["pid"]), "device %s left" % d)
            self.assertFalse(os.path.exists(lab_dir), "folder left")
            leftovers = subprocess.run(
                ["pgrep", "-f", lab_dir], capture_output=True, text=True)
            self.assertEqual(leftovers.stdout.strip(), "",
                             "processes of the lab left")
            return rc

    def test_ends(self):
        self.assertEqual(self.run_lab("true"), 0)

    def test_fails(self):
        self.assertEqual(self.run_lab("exit 3"), 3)

    def test_interrupted(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                rc = self.run_lab("sleep 50", interrupt=sig)
                self.assertNotEqual(rc, 0)

    def test_no_named_namespaces(self):
        before = subprocess.run(["ip", "netns", "list"], capture_output=True,
                                text=True).stdout
        self.run_lab("true")
        after = subprocess.run(["ip", "netns", "list"], capture_output=True,
                               text=True).stdout
        self.assertEqual(before, after)

    def test_refuses_a_namespace_it_did_not_make(self):
        # The internal flag skips the lab's own unshare; the lab must still
        # never set up beside real interfaces. Tried in a throw-away
        # namespace holding an ifb device in place of a network card.
        res = subprocess.run(
            ["unshare", "-n", "--", "sh", "-c",
             'ip link add nic0 type ifb && ip link set nic0 up && exec "$0" --inside-private-netns '
             '--quiet --devices 1 --timeout 10 -- ip link show labbr0', LAB],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(res.returncode, 2, res.stdout + res.stderr)
        self.assertIn("private network namespace", res.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
