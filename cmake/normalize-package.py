#!/usr/bin/env python3
"""Makes a package's bytes follow from its members' names, contents and modes alone.

usage: normalize-package.py EPOCH FILE.zip|FILE.deb

A ZIP as CPack writes it holds each member's owner (the builder's user and group ids) and a DOS
time in the builder's time zone. It is rewritten: the members in name order, each stamped with
EPOCH (the DOS time in UTC, and the same instant in an extended time stamp field, so that unzip
restores it exactly in any zone), owned by nobody in particular, mode 0644 or 0755 as the member
was executable or not, deflated at level 9.

A Debian package as CPack writes it gives its three ar members the modes of the files CPack made
them from, which follow the builder's umask: each gets 0644, as dpkg-deb writes them. (Their
contents, times and owners CPack fixes itself.)

The file is replaced only once the new one is whole.
"""
import os
import struct
import sys
import time
import zipfile

# The first moment a DOS time can hold.
DOS_EPOCH = 315532800


def replace(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as new:
        new.write(data)
    os.replace(temporary, path)


def normalize_zip(epoch, path):
    when = time.gmtime(max(epoch, DOS_EPOCH))[:6]
    with zipfile.ZipFile(path) as old:
        members = [(info, old.read(info)) for info in old.infolist()]
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as new:
        for info, data in sorted(members, key=lambda member: member[0].filename):
            entry = zipfile.ZipInfo(info.filename, when)
            entry.create_system = 3  # Unix: unzip takes the mode from external_attr
            if info.is_dir():
                entry.external_attr = (0o40755 << 16) | 0x10
                entry.compress_type = zipfile.ZIP_STORED
            else:
                executable = (info.external_attr >> 16) & 0o111
                entry.external_attr = (0o100755 if executable else 0o100644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
            # "UT": flags (modification time present), then that time in seconds since 1970.
            entry.extra = b"UT" + struct.pack("<HBl", 5, 1, epoch)
            new.writestr(entry, data, compresslevel=9)
    os.replace(temporary, path)


def normalize_deb(path):
    with open(path, "rb") as old:
        data = bytearray(old.read())
    if data[:8] != b"!<arch>\n":
        sys.exit(f"{path}: not an ar archive")
    position = 8
    while position < len(data):
        # A member's header: name 16, time 12, owner 6, group 6, mode 8 (octal), size 10, "`\n".
        if data[position + 58:position + 60] != b"`\n":
            sys.exit(f"{path}: no ar member header at {position}")
        data[position + 40:position + 48] = b"100644  "
        size = int(data[position + 48:position + 58])
        position += 60 + size + (size & 1)
    replace(path, data)


if __name__ == "__main__":
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or not sys.argv[2].endswith((".zip", ".deb")):
        sys.exit(__doc__.strip().splitlines()[2])
    if sys.argv[2].endswith(".zip"):
        normalize_zip(int(sys.argv[1]), sys.argv[2])
    else:
        normalize_deb(sys.argv[2])
