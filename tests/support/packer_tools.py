"""What the Python tests of the packer share: running the packer, finding a
section of an executable it wrote, and a workspace of folders for each test.
A test script puts this folder on its module path, calls main() with the
options it takes, and reads them from ARGS."""
import argparse
import os
import shutil
import subprocess
import struct
import sys
import tempfile
import unittest

import pefile

# The options of the running script: --packer, --app and those it asked for.
ARGS = argparse.Namespace()


def run_packer(packer, *args, **kwargs):
    """One run of a packer, its output captured."""
    return subprocess.run([packer] + [str(a) for a in args], capture_output=True, **kwargs)


def run(*args, **kwargs):
    return run_packer(ARGS.packer, *args, **kwargs)


def pack(application, directory, out, *options, **kwargs):
    operands = [application] + ([directory] if directory is not None else [])
    return run("pack", *operands, "-o", out, *options, **kwargs)


def listing(exe):
    """[(name, size)] and the result of packer list."""
    result = run("list", exe, text=True)
    rows = []
    for line in result.stdout.splitlines()[1:-1]:
        size, name = line.split(None, 1)
        rows.append((name, int(size)))
    return rows, result


def write(path, content=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def section(pe, name):
    """The section of a pefile.PE named name (str or bytes)."""
    wanted = name.encode() if isinstance(name, str) else name
    return next(s for s in pe.sections if s.Name.rstrip(b"\0") == wanted)


def section_span(exe, name=".attach"):
    """(file offset, stored size) of a section of an executable, by default
    its attached data section."""
    pe = pefile.PE(exe, fast_load=True)
    found = section(pe, name)
    pe.close()
    return found.PointerToRawData, found.SizeOfRawData


class Workspace(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="packer-test-")
        self.app = os.path.join(self.root, "app.dll")
        shutil.copy(ARGS.app, self.app)
        self.tree = os.path.join(self.root, "tree")
        os.makedirs(self.tree)
        self.out_dir = os.path.join(self.root, "out")
        os.makedirs(self.out_dir)
        self.out = os.path.join(self.out_dir, "app.exe")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def reset(self):
        """Empty tree and output folders, in the same places."""
        for folder in (self.tree, self.out_dir, os.path.join(self.root, "bad")):
            shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(self.tree)
        os.makedirs(self.out_dir)

    def assert_nothing_left_behind(self, out_files):
        self.assertEqual(sorted(os.listdir(self.out_dir)), sorted(out_files))

    def exe_carrying(self, records, pad=b""):
        """An executable whose attached data is a block of these (name,
        content) records, names that pack itself would refuse; pad goes
        before the trailer, after the writer's own."""
        operands = []
        for i, (name, content) in enumerate(records):
            path = os.path.join(self.root, "records", str(i))
            write(path, content)
            operands += [name, path]
        self.crafted = getattr(self, "crafted", 0) + 1
        block = os.path.join(self.root, f"crafted{self.crafted}.bin")
        result = run("block", "-o", block, "--level", "1", "--", *operands)
        self.assertEqual(result.returncode, 0, result.stderr)
        if pad:
            data = open(block, "rb").read()
            trailer = len(data) - 8 + len(pad)
            write(block, data[:-8] + pad + struct.pack("<Q", trailer))
        exe = block[:-len(".bin")] + ".exe"
        result = run("wrap", block, "-o", exe)
        self.assertEqual(result.returncode, 0, result.stderr)
        return exe



def main(*options):
    """Runs the script's tests with --packer, --app and options (each
    required) read into ARGS; other arguments go to unittest."""
    parser = argparse.ArgumentParser()
    for option in ("packer", "app") + options:
        parser.add_argument("--" + option, required=True)
    parsed, rest = parser.parse_known_args()
    vars(ARGS).update(vars(parsed))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
