#!/usr/bin/python3
"""A file system whose every look-up below its root takes `seconds` (a network
share whose server has gone away, as a desktop's mounts can be): a stand-in
for the attack harness. Run it only in a private mount namespace:

  unshare -m --propagation private -- /usr/bin/python3 slow_mount.py MOUNTPOINT SECONDS
"""
import errno
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class Slow(Operations):
    def __init__(self, seconds):
        self.seconds = seconds

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        time.sleep(self.seconds)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", ".."]


if __name__ == "__main__":
    FUSE(Slow(float(sys.argv[2])), sys.argv[1], foreground=True, nothreads=False,
         allow_other=True)
