#!/usr/bin/env python3
"""The build's own commands: block writes a block of the records it is given,
whole even when two writers race, and wrap refuses a block past the
loader's limit before it writes anything."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import ARGS, main, run, Workspace, write  # noqa: E402


class BlockAndWrap(Workspace):
    def test_a_record_list_must_pair_every_name_with_a_file(self):
        block = os.path.join(self.out_dir, "listed.bin")
        paired = os.path.join(self.root, "paired.records")
        write(paired, f"app.dll\n{self.app}\r\n".encode())
        odd = os.path.join(self.root, "odd.records")
        write(odd, f"app.dll\n{self.app}\ndata.bin\n".encode())
        missing = os.path.join(self.root, "missing.records")
        result = run("block", "-o", block, "--records", paired, "more.dll", self.app)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(open(block, "rb").read(3), b"JUX")
        for records, fragment in ((odd, "does not pair"), (missing, "No such file")):
            with self.subTest(records=records):
                result = run("block", "-o", block + ".2", "--records", records, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(records, result.stderr)
                self.assertIn(fragment, result.stderr)
        self.assert_nothing_left_behind(["listed.bin"])

    def test_two_writers_of_one_block_at_once_both_finish_it(self):
        # The build may run one block's command twice in parallel.
        data = os.path.join(self.tree, "data.bin")
        write(data, os.urandom(2 * 1024 * 1024))
        block = os.path.join(self.out_dir, "one.bin")
        writers = [subprocess.Popen([ARGS.packer, "block", "-o", block, "--level", "19",
                                     "app.dll", self.app, "data.bin", data],
                                    stderr=subprocess.PIPE) for _ in range(2)]
        for writer in writers:
            self.assertEqual(writer.wait(), 0, writer.stderr.read())
            writer.stderr.close()
        self.assertEqual(os.listdir(self.out_dir), ["one.bin"])
        self.assertEqual(open(block, "rb").read(3), b"JUX")

    def test_a_block_past_the_loaders_limit_is_refused_before_it_is_written(self):
        block = os.path.join(self.root, "huge.bin")
        with open(block, "wb") as f:
            f.truncate(2 ** 31)  # sparse: no disk is used
        write(self.out, b"an earlier build")
        result = run("wrap", block, "-o", self.out, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertRegex(result.stderr, rf"^packer: cannot write '{re.escape(self.out)}': the executable "
                                        r"would be larger than 2147483648 bytes \(2 GiB\), the most the "
                                        rf"Windows loader takes: the block '{re.escape(block)}' of "
                                        r"2147483648 bytes is more than the \d+ bytes left for it$")
        self.assertEqual(open(self.out, "rb").read(), b"an earlier build")
        self.assert_nothing_left_behind(["app.exe"])


if __name__ == "__main__":
    main()
