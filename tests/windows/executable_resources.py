"""What Windows shows of each program, read from its resources (the PE file's .rsrc section):
a version resource with the project's version and the program's names, a manifest (made for
Windows 10 and 11, paths past MAX_PATH, UTF-8 as the ANSI code page, and for a window program
per-monitor DPI awareness), and an icon with frames of 16 to 256 pixels.
Usage: executable_resources.py VERSION KIND=PROGRAM... (KIND: gui or console)"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = [16, 24, 32, 48, 64, 256]
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"


def resources(data):
    """{(type, name): bytes} of the first language of each resource."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        return {}
    base = raw

    def entries(offset):
        names, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(names + ids):
            key, value = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield key, value

    found = {}
    for kind, types in entries(0):
        for name, names in entries(types & 0x7FFFFFFF):
            if name & 0x80000000:  # a named resource: its name, UTF-16 after its length
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                name = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            _, leaf = next(entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + leaf)
            found[(kind, name)] = data[raw + rva - address:raw + rva - address + size]
    return found


def version_strings(block):
    """The fixed file version and the StringFileInfo values of a VS_VERSIONINFO."""
    def node(at):
        length, value_length, is_text = struct.unpack_from("<HHH", block, at)
        end = block.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        size = value_length * (2 if is_text else 1)
        children, child = [], (value_at + size + 3) & ~3
        while child < at + length:
            children.append(node(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, block[value_at:value_at + size], children, length

    key, fixed, children, _ = node(0)
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed)
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, values, _ in tables:
                for name, value, _, _ in values:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return key, signature, (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), strings


def check_program(version, kind, program, failures):
    name = os.path.splitext(os.path.basename(program))[0]
    with open(program, "rb") as f:
        found = resources(f.read())

    def fail(text):
        failures.append(f"{program}: {text}")

    block = found.get((RT_VERSION, 1))
    if block is None:
        fail("no version resource")
    else:
        key, signature, numbers, strings = version_strings(block)
        print(f"{name}: version {'.'.join(map(str, numbers))}, {strings}")
        wanted = tuple(int(n) for n in (version.split(".") + ["0"] * 4)[:4])
        if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD or numbers != wanted:
            fail(f"the fixed version {numbers}, not {wanted}")
        expected = {"FileVersion": version, "ProductVersion": version, "ProductName": "sphere",
                    "InternalName": name, "OriginalFilename": name + ".exe"}
        for field, value in expected.items():
            if strings.get(field) != value:
                fail(f"{field} {strings.get(field)!r}, not {value!r}")
        for field in ("FileDescription", "LegalCopyright", "CompanyName"):
            if not strings.get(field):
                fail(f"no {field}")
        if not strings.get("LegalCopyright", "").startswith("Copyright "):
            fail("LegalCopyright is not the licence's copyright line")

    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        fail("no manifest")
    else:
        root = ElementTree.fromstring(manifest)
        settings = {element.tag.split("}")[1]: (element.text or "").strip()
                    for element in root.iter() if "WindowsSettings" in element.tag}
        systems = [element.get("Id") for element in root.iter()
                   if element.tag.endswith("}supportedOS")]
        print(f"{name}: manifest {settings}, supportedOS {systems}")
        if systems != [WINDOWS_10]:
            fail(f"supportedOS {systems}, not Windows 10 and 11's")
        wanted = {"longPathAware": "true", "activeCodePage": "UTF-8"}
        if kind == "gui":
            wanted["dpiAwareness"] = "PerMonitorV2, PerMonitor"
        for setting, value in wanted.items():
            if settings.get(setting) != value:
                fail(f"{setting} {settings.get(setting)!r}, not {value!r}")
        if kind == "console" and "dpiAwareness" in settings:
            fail("a DPI setting in a console program")
        level = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
        if level != ["asInvoker"]:
            fail(f"execution level {level}")

    group = found.get((RT_GROUP_ICON, "SPHERE"))
    if group is None:
        fail("no icon SPHERE")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        frames = []
        for k in range(count):
            width, height, _, _, _, _, _, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
            frames.append((width or 256, height or 256))
            if (RT_ICON, icon) not in found:
                fail(f"icon frame {icon} missing")
        print(f"{name}: icon frames {frames}")
        if sorted(frames) != [(s, s) for s in ICON_SIZES]:
            fail(f"icon frames {frames}, not {ICON_SIZES}")


def main():
    version, failures = sys.argv[1], []
    for argument in sys.argv[2:]:
        kind, program = argument.split("=", 1)
        check_program(version, kind, program, failures)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
