#!/usr/bin/env python3
"""Checks a built Mirvado.exe without running it (the 32-bit one cannot run on these machines):
a GUI program that needs only the system's DLLs, with the icon group "MAINICON" (48, 32 and 16
pixels, 16 colours) as its first icon group, the manifest and the version, all in Swedish (1053).

    check-exe.py PATH/Mirvado.exe
One line per check; exit status 1 when one fails.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SWEDISH = 1053
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll"}


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        directories = opt + (96 if self.magic == 0x10B else 112)
        self.dirs = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            s = opt + optional_size + 40 * i
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError(f"address {rva:#x} outside every section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva = self.dirs[1][0]
        names = []
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            names.append(self.cstring(name))
            rva += 20
        return names

    def resources(self):
        """{(type, name): [(language, bytes)]} with names as int or str, in directory order."""
        base = self.offset(self.dirs[2][0])
        out = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if key & 0x80000000:
                    s = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, s)[0]
                    key = self.data[s + 2:s + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for rtype, t in entries(base):
            for name, n in entries(base + (t & 0x7FFFFFFF)):
                for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                    rva, size, _, _ = struct.unpack_from("<IIII", self.data, base + leaf)
                    start = self.offset(rva)
                    out.setdefault((rtype, name), []).append((lang, self.data[start:start + size]))
        return out


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    with open(argv[0], "rb") as f:
        pe = Pe(f.read())
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}")

    kind = {0x10B: "PE32", 0x20B: "PE32+"}.get(pe.magic, hex(pe.magic))
    check(f"{kind} GUI program", pe.subsystem == 2, f"subsystem {pe.subsystem}")
    dlls = [d.lower() for d in pe.imports()]
    check("only system DLLs", set(dlls) <= SYSTEM_DLLS, ", ".join(sorted(set(dlls) - SYSTEM_DLLS)))

    res = pe.resources()
    groups = [name for (rtype, name) in res if rtype == RT_GROUP_ICON]
    check("MAINICON is the first icon group", groups[:1] == ["MAINICON"], f"icon groups {groups}")
    group = res.get((RT_GROUP_ICON, "MAINICON"), [])
    check("MAINICON in Swedish", [lang for lang, _ in group] == [SWEDISH], f"languages {[l for l, _ in group]}")
    if group:
        data = group[0][1]
        _, _, count = struct.unpack_from("<HHH", data, 0)
        images = [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count)]
        sizes = [(w or 256, h or 256, colours, bits) for w, h, colours, _, _, bits, _, _ in images]
        check("MAINICON holds 48, 32 and 16 pixels in 16 colours",
              sorted(sizes) == [(16, 16, 16, 4), (32, 32, 16, 4), (48, 48, 16, 4)], f"images {sizes}")
        for w, h, _, _, _, bits, _, icon_id in images:
            icon = res.get((RT_ICON, icon_id), [])
            ok = bool(icon) and struct.unpack_from("<iiHH", icon[0][1], 4) == (w, 2 * h, 1, 4)
            check(f"icon image {w}x{h} with its mask", ok, "image header does not match")

    manifest = res.get((RT_MANIFEST, 1), [])
    check("manifest 1 in Swedish", [lang for lang, _ in manifest] == [SWEDISH], f"languages {[l for l, _ in manifest]}")
    if manifest:
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
        root = ET.fromstring(manifest[0][1])
        own = root.find("v1:assemblyIdentity", ns)
        dep = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
        check("manifest: own identity win32 *", own is not None and own.get("type") == "win32"
              and own.get("processorArchitecture") == "*", "assemblyIdentity")
        check("manifest: common controls 6", dep is not None and dep.get("name") == "Microsoft.Windows.Common-Controls"
              and dep.get("version") == "6.0.0.0" and dep.get("publicKeyToken") == "6595b64144ccf1df"
              and dep.get("language") == "*" and dep.get("processorArchitecture") == "*", "dependency")
        check("manifest: asInvoker", level is not None and level.get("level") == "asInvoker"
              and level.get("uiAccess") == "false", "requestedExecutionLevel")
    others = [k for k in res if k[0] == RT_MANIFEST and k != (RT_MANIFEST, 1)]
    check("one manifest", not others, f"also {others}")

    versions = [(lang, data) for (rtype, _), items in res.items() if rtype == RT_VERSION for lang, data in items]
    check("version block in Swedish", [lang for lang, _ in versions] == [SWEDISH],
          f"languages {[l for l, _ in versions]}")
    data = versions[0][1] if versions else b""
    text = data.decode("utf-16-le", "ignore")
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    numbers = struct.unpack_from("<IIII", data, fixed + 8) if fixed >= 0 else ()
    check("version 1.20.0.0 (file and product)",
          numbers == (0x00010014, 0, 0x00010014, 0), f"fixed part {[hex(n) for n in numbers]}")
    check("version strings of Mirvado 1.20 in Swedish, Unicode",
          "041D04B0" in text and "ProductName\0Mirvado" in text.replace("\0\0", "\0")
          and "ProductVersion\x001.20" in text.replace("\0\0", "\0"), "StringFileInfo")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
