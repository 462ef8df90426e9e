#!/usr/bin/env python3
"""What list shows of an executable, as a table or one JSON document, which
damage it finds, and names escaped wherever the packer shows them."""
import json
import os
import re
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import ARGS, listing, main, pack, run, section, Workspace, write  # noqa: E402


class ListDamage(Workspace):
    def packed(self, *options):
        write(os.path.join(self.tree, "data.txt"), b"some data " * 5000)
        result = pack(self.app, self.tree, self.out, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        pe = pefile.PE(self.out, fast_load=True)
        block = section(pe, ".attach")
        pe.close()
        return block.PointerToRawData

    def spoil(self, change):
        data = bytearray(open(self.out, "rb").read())
        change(data)
        damaged = os.path.join(self.root, "damaged.exe")
        write(damaged, bytes(data))
        return damaged

    def test_a_sound_block_is_listed_with_totals(self):
        self.packed()
        rows, result = listing(self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows, [("app.dll", os.path.getsize(ARGS.app)), ("data.txt", 50000)])
        total = os.path.getsize(ARGS.app) + 50000
        self.assertRegex(result.stdout.splitlines()[-1],
                         rf"^2 files, {total} bytes; attached data \d+ bytes, decoder window \d+ bytes, "
                         "checksum; the application is a run_code library; "
                         "unpacks to a per-launch directory '.*'$")

    def test_damage_is_found_and_named(self):
        start = self.packed("--checksum")
        summary = listing(self.out)[1].stdout.splitlines()[-1]
        trailer = start + int(re.search(r"attached data (\d+) bytes", summary).group(1)) - 8

        def flip(offset):
            return lambda data: data.__setitem__(offset, data[offset] ^ 0x55)
        cases = [
            ("magic", flip(start), "no attached data header"),
            ("frame header", flip(start + 3), "compressed frame is broken"),
            ("content", flip(start + 200), "Restored data doesn't match checksum"),
            ("trailer", flip(trailer), "trailer"),
        ]
        for name, change, fragment in cases:
            with self.subTest(name):
                damaged = self.spoil(change)
                rows, result = listing(damaged)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(damaged, result.stderr)
                self.assertIn(fragment, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1)
        not_pe = os.path.join(self.root, "text.exe")
        write(not_pe, b"hello")
        _, result = listing(not_pe)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a Windows executable image", result.stderr)


class ListJson(Workspace):
    def json_of(self, exe):
        result = run("list", "--json", exe)
        self.assertEqual(result.returncode, 0, result.stderr)
        result.stdout.decode("ascii")
        return json.loads(result.stdout)

    def test_one_document_with_every_record_and_the_totals(self):
        files = {"data/é.txt": b"e" * 300, "日本/😀.bin": b"\0\1\2", "it's 100%.txt": b"",
                 "a/b/c/d.txt": os.urandom(5000)}
        for name, content in files.items():
            write(os.path.join(self.tree, name), content)
        for checksum in ("--checksum", "--no-checksum"):
            with self.subTest(checksum):
                result = pack(self.app, self.tree, self.out, checksum)
                self.assertEqual(result.returncode, 0, result.stderr)
                document = self.json_of(self.out)
                rows, table = listing(self.out)
                self.assertEqual([(r["name"], r["size"]) for r in document["records"]], rows)
                self.assertEqual(sorted(n for n, _ in rows[1:]),
                                 sorted(n.replace("/", "\\") for n in files))
                self.assertEqual(document["files"], 5)
                self.assertEqual(document["bytes"], sum(size for _, size in rows))
                summary = table.stdout.splitlines()[-1]
                self.assertIn(f"attached data {document['attached_data_bytes']} bytes", summary)
                self.assertIn(f"decoder window {document['window_bytes']} bytes", summary)
                self.assertIs(document["checksum"], checksum == "--checksum")

    def test_names_with_any_character_are_escaped(self):
        names = ["app.dll", "tab\there", 'quote"d', "bell\x07 unit\x1f del\x7f", "back\\slash",
                 "😀 ünï", "/abs:olute"]
        exe = self.exe_carrying([(name, b"x") for name in names])
        self.assertEqual([r["name"] for r in self.json_of(exe)["records"]], names)


class ShownNames(Workspace):
    """A crafted name reaches a terminal escaped as the launcher escapes it,
    in list, in extract's refusals and in pack's refusals."""
    CRAFTED = "evil\x1b]0;owned\x07\x1b[2J\x9b.txt"
    SHOWN = "evil\\x1b]0;owned\\x07\\x1b[2J\\x9b.txt"

    def assert_shown_escaped(self, text):
        self.assertIn(self.SHOWN, text)
        self.assertIsNone(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]", text), repr(text))

    def test_list_extract_and_pack_escape_control_characters(self):
        exe = self.exe_carrying([("app.dll", b"MZ"), (self.CRAFTED, b"x")])
        result = run("list", exe, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_shown_escaped(result.stdout)
        result = run("extract", exe, os.path.join(self.root, "target"), text=True)
        self.assertEqual(result.returncode, 1)
        self.assert_shown_escaped(result.stderr)
        write(os.path.join(self.tree, self.CRAFTED))
        result = pack(self.app, self.tree, self.out, text=True)
        self.assertEqual(result.returncode, 1)
        self.assert_shown_escaped(result.stderr)


if __name__ == "__main__":
    main()
