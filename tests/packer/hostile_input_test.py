#!/usr/bin/env python3
"""Files made to exhaust the packer's readers, each made here rather than
kept in the tree: every one is refused, or read only as far as it is valid,
within a second of processor time and a few megabytes beyond the file
itself; and extract writes nothing for a block whose names it refuses."""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import ARGS, Workspace, main, run, write  # noqa: E402

# What a refusal may cost: processor time, and resident memory beyond the
# bytes of the file read (which the packer maps). A run of the packer
# itself takes a few megabytes; the faults these files showed took
# gigabytes and minutes.
CPU_SECONDS = 1.0
EXTRA_MIB = 24


# Runs the packer from a small process of its own and prints its status,
# processor time and peak resident memory: a process's peak counts what
# the process it was forked from held, and this test holds files of many
# megabytes.
MEASURE = """
import os, sys
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ)
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, usage.ru_maxrss)
"""


def measured(*args):
    """(status, standard error, processor seconds, peak resident MiB) of one
    run of the packer."""
    result = subprocess.run([sys.executable, "-c", MEASURE, ARGS.packer] + [str(a) for a in args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    status, seconds, kib = result.stdout.split()[-3:]
    return int(status), result.stderr.decode(errors="replace"), float(seconds), int(kib) / 1024


def block_of(frame):
    """An attached data block around one frame: magic, frame, pad, trailer."""
    data = b"JUX" + frame
    data += b"\0" * (-len(data) % 8)
    return data + struct.pack("<Q", len(data))


def run_length_frame(byte, blocks):
    """A Zstandard frame of run-length blocks of 128 KiB of one byte: four
    bytes of frame for each 128 KiB of content."""
    block_bytes = 128 * 1024
    header = b"\x28\xb5\x2f\xfd" + bytes([0x00, (17 - 10) << 3])  # a 128 KiB window
    parts = []
    for i in range(blocks):
        last = 1 if i == blocks - 1 else 0
        parts.append(struct.pack("<I", block_bytes << 3 | 1 << 1 | last)[:3] + bytes([byte]))
    return header + b"".join(parts)


def pe_with_descriptors(path, sections, descriptors, missing_dll):
    """A PE32+ DLL of `sections` sections whose last one holds an import table
    of `descriptors` descriptors naming nothing in the file, then one naming
    missing_dll, then the zero descriptor."""
    optional_size = 240
    table_at = 0x40 + 4 + 20 + optional_size
    data_at = table_at + 40 * sections
    data_at += -data_at % 512
    unnamed = struct.pack("<IIIII", 1, 0, 0, 0xF0000000, 1) * descriptors
    name_at = len(unnamed) + 2 * 20
    last_rva = 0x1000 * sections
    named = struct.pack("<IIIII", 1, 0, 0, last_rva + name_at, 1) + b"\0" * 20
    content = unnamed + named + missing_dll.encode() + b"\0"
    header = bytearray(table_at)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    header[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", header, 0x44, 0x8664, sections, 0, 0, 0, optional_size, 0x2022)
    optional = 0x40 + 24
    struct.pack_into("<H", header, optional, 0x20B)
    struct.pack_into("<I", header, optional + 108, 16)  # data directories
    struct.pack_into("<II", header, optional + 112 + 8, last_rva, len(content))
    table = b"".join(struct.pack("<8sIIIIIIHHI", b".empty", 0x1000, 0x1000 * (i + 1), 0, 0,
                                 0, 0, 0, 0, 0x40000040) for i in range(sections - 1))
    table += struct.pack("<8sIIIIIIHHI", b".idata", len(content), last_rva, len(content), data_at,
                         0, 0, 0, 0, 0xC0000040)
    write(path, bytes(header) + table + b"\0" * (data_at - table_at - len(table)) + content)


class HostileInputs(Workspace):
    def assert_refused_cheaply(self, result, fragment, file_bytes, lines=1):
        status, message, seconds, mib = result
        self.assertEqual(status, 1, message)
        self.assertEqual(message.count("\n"), lines, message)
        self.assertIn(fragment, message)
        self.assertLess(seconds, CPU_SECONDS, message)
        self.assertLess(mib, file_bytes / 2 ** 20 + EXTRA_MIB, message)

    def test_a_name_without_end_is_damage_at_its_first_unit_past_the_limit(self):
        # 512 MiB of 'a' from 16 KiB of frame: a name that never ends.
        block = os.path.join(self.root, "endless.bin")
        write(block, block_of(run_length_frame(ord("a"), 4096)))
        exe = os.path.join(self.root, "endless.exe")
        self.assertEqual(run("wrap", block, "-o", exe).returncode, 0)
        target = os.path.join(self.root, "unpacked")
        for command in (["list", exe], ["extract", exe, target]):
            with self.subTest(command[0]):
                self.assert_refused_cheaply(measured(*command),
                                            "a record name is longer than 1023 units",
                                            os.path.getsize(exe))
                self.assertFalse(os.path.exists(target))

    def test_an_icon_whose_entries_share_one_image_is_refused(self):
        image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, 0, 0, 0, 0, 0)
        image += b"\x80" * (4096 - len(image))

        def icon(count):
            start = 6 + 16 * count
            entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), start)
            return struct.pack("<HHH", 0, 1, count) + entry * count + image
        icon_path = os.path.join(self.root, "shared.ico")
        for count, fragment in ((65535, "65535 images, more than the 256 an icon holds"),
                                (2, "images 1 and 2 share bytes")):
            with self.subTest(count=count):
                write(icon_path, icon(count))
                self.assert_refused_cheaply(
                    measured("pack", self.app, "-o", self.out, "--icon", icon_path), fragment,
                    os.path.getsize(icon_path))
                self.assert_nothing_left_behind([])

    def test_a_library_of_many_sections_and_descriptors_is_read_once(self):
        # 65,535 sections and a million descriptors whose names lie in no
        # section; the one named after them is still found, and --strict
        # refuses the pack before it compresses anything.
        dll = os.path.join(self.tree, "many.dll")
        pe_with_descriptors(dll, 65535, 1000000, "after_a_million.dll")
        self.assert_refused_cheaply(
            measured("pack", self.app, self.tree, "-o", self.out, "--strict"),
            f"'{dll}' imports 'after_a_million.dll'", os.path.getsize(dll), lines=2)
        self.assert_nothing_left_behind([])


class ExtractAllOrNothing(Workspace):
    def test_names_the_host_cannot_hold_together_write_nothing(self):
        long_component = "x" * 256
        cases = [
            ("file, then a folder of that name", ["a", "a\\b"], "'a' and 'a\\b'"),
            ("folder, then a file of that name", ["a\\b", "a"], "'a' and 'a\\b'"),
            ("the same in another letter case", ["Data\\x", "DATA"], "'DATA' and 'Data\\x'"),
            ("one name twice", ["same", "same"], "which name one file"),
            ("a component too long", [f"d\\{long_component}"], "256 bytes long, more than the 255"),
            ("too long in UTF-8 only", ["\u00e9" * 128], "256 bytes long"),
        ]
        target = os.path.join(self.root, "target")
        for case, names, fragment in cases:
            with self.subTest(case):
                exe = self.exe_carrying([("app.dll", b"MZ")] + [(n, b"x") for n in names])
                result = run("extract", exe, target, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(fragment, result.stderr)
                self.assertFalse(os.path.exists(target))
        # At the limit, a name is written.
        exe = self.exe_carrying([("app.dll", b"MZ"), ("x" * 255, b"longest")])
        result = run("extract", exe, target, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(os.path.join(target, "x" * 255), "rb") as f:
            self.assertEqual(f.read(), b"longest")


if __name__ == "__main__":
    main()
