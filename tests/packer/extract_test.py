#!/usr/bin/env python3
"""What extract writes: the packed tree byte for byte, from a block with any
pad before its trailer, and nothing at all for a block it refuses."""
import filecmp
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import listing, main, pack, run, section_span, Workspace, write  # noqa: E402


class Extract(Workspace):
    def tree_files(self, root):
        found = {}
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, root)] = path
        return found

    def test_a_round_trip_gives_the_packed_tree_byte_for_byte(self):
        files = {"readme.txt": b"hello", "empty": b"", "big.bin": os.urandom(300 * 1024),
                 "sub/deeper/x.dat": os.urandom(40000), "sub/données/日本.txt": "é".encode(),
                 "sub/space name.txt": b"s"}
        for name, content in files.items():
            write(os.path.join(self.tree, name), content)
        result = pack(self.app, self.tree, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        fresh = os.path.join(self.root, "unpacked", "here")
        empty = os.path.join(self.root, "empty")
        os.makedirs(empty)
        for target in (fresh, empty):
            with self.subTest(target=target):
                result = run("extract", self.out, target)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                extracted = self.tree_files(target)
                expected = dict(self.tree_files(self.tree), **{"app.dll": self.app})
                self.assertEqual(sorted(extracted), sorted(expected))
                for name, path in expected.items():
                    self.assertTrue(filecmp.cmp(path, extracted[name], shallow=False), name)

    def test_any_run_of_zeros_may_pad_the_trailer(self):
        """Another producer may pad further than the writer does, and the
        launcher runs such a block: list and extract read it too. A pad that
        is not all zeros is still damage."""
        records = [("app.dll", b"MZ library"), ("data\\x.txt", b"x" * 1000)]
        for pad in (b"\0" * 5, b"\0" * 8, b"\0" * 4099):
            with self.subTest(pad=len(pad)):
                exe = self.exe_carrying(records, pad)
                rows, result = listing(exe)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(rows, [("app.dll", 10), ("data\\x.txt", 1000)])
                target = os.path.join(self.root, f"padded{len(pad)}")
                result = run("extract", exe, target)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(os.path.join(target, "data", "x.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"x" * 1000)
        rows, result = listing(self.exe_carrying(records, b"\0" * 7 + b"\1" + b"\0" * 8))
        self.assertEqual(result.returncode, 1)
        self.assertIn("no trailer holding its own offset", result.stderr)

    def test_refusals_write_nothing(self):
        self.assertEqual(pack(self.app, None, self.out).returncode, 0)
        full = os.path.join(self.root, "full")
        write(os.path.join(full, "mine.txt"), b"mine")
        plain = os.path.join(self.root, "plain")
        write(plain, b"a file")
        target = os.path.join(self.root, "target")
        damaged = os.path.join(self.root, "damaged.exe")
        data = bytearray(open(self.out, "rb").read())
        data[section_span(self.out)[0]] ^= 0x55
        write(damaged, bytes(data))
        cases = [
            ("a folder with files", self.out, full, [full, "is not empty"]),
            ("a file", self.out, plain, [plain, "is not a folder"]),
            ("damaged data", damaged, target, [damaged, "no attached data header"]),
            ("missing executable", os.path.join(self.root, "none.exe"), target, ["none.exe"]),
        ]
        for name in ["..\\escaped", "sub\\..\\..\\escaped", "C:\\escaped", "/tmp/escaped",
                     "a\\\\escaped", "\\escaped", "escaped\\", ".", "sub\\.\\escaped"]:
            exe = self.exe_carrying([("app.dll", b"MZ"), ("fine.txt", b"fine"), (name, b"evil")])
            cases.append((f"unsafe name {name}", exe, target,
                          [exe, f"unsafe record name '{name}'", "the launcher refuses"]))
        before = self.tree_files(self.root)
        for case, exe, folder, fragments in cases:
            with self.subTest(case):
                result = run("extract", exe, folder, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                for fragment in fragments:
                    self.assertIn(fragment, result.stderr)
                self.assertFalse(os.path.exists(target))
                self.assertEqual(self.tree_files(self.root), before)
                self.assertFalse(os.path.exists("/tmp/escaped"))


if __name__ == "__main__":
    main()
