#!/usr/bin/env python3
"""What pack makes of a folder and what it refuses (one line naming the path,
a non-zero status, no output touched, nothing left behind), the summary and
progress it shows, a program told from a library, links that lead outside
the folder, where it unpacks, and which missing DLLs it warns about."""
import fcntl
import hashlib
import json
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import ARGS, listing, main, pack, run, section, section_span, Workspace, write  # noqa: E402


def patched_library(path, change, source=None):
    data = bytearray(open(source or ARGS.app, "rb").read())
    change(data)
    write(path, bytes(data))


def patched_program(path, change):
    patched_library(path, change, ARGS.program)


def set_machine(data, machine):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    struct.pack_into("<H", data, pe + 4, machine)


def set_subsystem(data, subsystem):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    struct.pack_into("<H", data, pe + 24 + 68, subsystem)


def rename_export(data):
    at = data.index(b"run_code\0")
    data[at:at + 9] = b"run_codX\0"


def with_delay_directory(source, path, dll_name):
    """A copy of a library whose delay-load directory names its table. GNU ld
    writes the descriptors but leaves that directory entry empty (its helper
    finds them by symbol); other linkers fill it, and so does this."""
    pe = pefile.PE(source, fast_load=True)
    with open(source, "rb") as f:
        data = bytearray(f.read())
    name_rva = pe.get_rva_from_offset(data.index(dll_name.encode() + b"\0"))
    # An RVA-based descriptor (attributes 1) naming the DLL.
    descriptor_rva = pe.get_rva_from_offset(data.index(struct.pack("<II", 1, name_rva)))
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    struct.pack_into("<II", data, entry.get_file_offset(), descriptor_rva, 64)
    pe.close()
    write(path, bytes(data))


class PackRefusals(Workspace):
    """Each case: how to spoil the inputs, and what the message must name."""

    def cases(self):
        t, root = self.tree, self.root
        bad_app = os.path.join(root, "bad", "app.dll")
        bad_program = os.path.join(root, "bad", "tool.exe")
        neither = "is neither an x86-64 program nor an x86-64 DLL that exports run_code"
        return [
            # The application: a program or a library.
            ("not a PE file", lambda: write(bad_app, b"just text"), bad_app, None,
             [bad_app, neither, "no \"MZ\" header"]),
            ("32-bit DLL", lambda: patched_library(bad_app, lambda d: set_machine(d, 0x14C)),
             bad_app, None, [bad_app, neither, "machine 0x014C (32-bit x86)"]),
            ("32-bit program", lambda: patched_program(bad_program, lambda d: set_machine(d, 0x14C)),
             bad_program, None, [bad_program, neither, "machine 0x014C (32-bit x86)"]),
            ("ARM64 program", lambda: patched_program(bad_program, lambda d: set_machine(d, 0xAA64)),
             bad_program, None, [bad_program, neither, "machine 0xAA64 (ARM64)"]),
            ("native program", lambda: patched_program(bad_program, lambda d: set_subsystem(d, 1)),
             bad_program, None, [bad_program, neither, "subsystem 1"]),
            ("no run_code", lambda: patched_library(bad_app, rename_export), bad_app, None,
             [bad_app, "exports no run_code"]),
            ("cut short", lambda: write(bad_app, open(ARGS.app, "rb").read()[:300]), bad_app, None,
             [bad_app, neither]),
            ("program cut short",
             lambda: write(bad_program, open(ARGS.program, "rb").read()[:1000]), bad_program, None,
             [bad_program, neither]),
            ("missing library", lambda: None, os.path.join(root, "none.dll"), None,
             ["none.dll", "No such file"]),
            ("library name", lambda: shutil.copy(ARGS.app, os.path.join(root, "lib.")),
             os.path.join(root, "lib."), None, ["lib.", "trailing dot"]),
            # Names below the directory.
            ("device", lambda: write(f"{t}/CON"), None, t, [f"{t}/CON", "device"]),
            ("device with extension", lambda: write(f"{t}/sub/nul.txt"), None, t,
             [f"{t}/sub/nul.txt", "'sub\\nul.txt'", "device"]),
            ("trailing dot", lambda: write(f"{t}/name."), None, t, [f"{t}/name.", "trailing dot"]),
            ("trailing blank", lambda: write(f"{t}/d /f"), None, t, [f"{t}/d /f", "trailing blank"]),
            ("colon", lambda: write(f"{t}/a:b"), None, t, [f"{t}/a:b", "':'"]),
            ("backslash", lambda: write(f"{t}/a\\b"), None, t, [f"{t}/a\\b", "'\\'"]),
            ("question mark", lambda: write(f"{t}/what?"), None, t, ["what?", "'?'"]),
            ("control character", lambda: write(f"{t}/bell\x07"), None, t, ["0x07"]),
            ("drive", lambda: write(f"{t}/C:/f"), None, t, [f"{t}/C:/f", "drive 'C:'"]),
            ("not UTF-8", lambda: write(os.fsencode(t) + b"/bad\xff"), None, t, ["UTF-8"]),
            ("too long", lambda: write(f"{t}/{'d' * 250}/{'d' * 250}/{'d' * 250}/{'d' * 250}/{'f' * 30}"),
             None, t, ["1034 UTF-16 units long", "1023"]),
            ("letter case", lambda: (write(f"{t}/Readme.txt"), write(f"{t}/README.TXT")), None, t,
             [f"{t}/README.TXT", f"{t}/Readme.txt", "differ only in letter case"]),
            ("file and directory", lambda: (write(f"{t}/Data"), write(f"{t}/data/x")), None, t,
             [f"{t}/Data", f"{t}/data/x", "a file and a directory"]),
            ("library and a file", lambda: write(f"{t}/APP.DLL"), None, t,
             [f"{t}/APP.DLL", "differ only in letter case"]),
            ("library named again", lambda: write(f"{t}/app.dll", b"another"), None, t,
             [f"{t}/app.dll", "two files under the one name 'app.dll'"]),
            ("program named again", lambda: (write(bad_program, open(ARGS.program, "rb").read()),
                                             write(f"{t}/tool.exe", b"another")),
             bad_program, t, [f"{t}/tool.exe", "two files under the one name 'tool.exe'"]),
            # Files that cannot be read.
            ("dangling link", lambda: os.symlink("gone", f"{t}/link"), None, t,
             [f"{t}/link", "No such file"]),
            ("fifo", lambda: os.mkfifo(f"{t}/pipe"), None, t, [f"{t}/pipe", "not a regular file"]),
            ("link loop", lambda: os.symlink(".", f"{t}/up"), None, t, [f"{t}/up", "loop"]),
            ("directory is a file", lambda: write(f"{root}/plain"), None, f"{root}/plain",
             [f"{root}/plain", "Not a directory"]),
            ("missing directory", lambda: None, None, f"{root}/nowhere",
             [f"{root}/nowhere", "No such file"]),
        ]

    def test_bad_input_gets_one_line_naming_it_and_no_output(self):
        for name, spoil, library, directory, fragments in self.cases():
            with self.subTest(name):
                self.reset()
                spoil()
                write(self.out, b"an earlier build")
                result = pack(library or self.app, directory, self.out)
                message = os.fsdecode(result.stderr)
                self.assertEqual(result.returncode, 1, message)
                self.assertEqual(message.count("\n"), 1, message)
                self.assertTrue(message.startswith("packer: "), message)
                for fragment in fragments:
                    self.assertIn(fragment, message)
                self.assertEqual(open(self.out, "rb").read(), b"an earlier build")
                self.assert_nothing_left_behind(["app.exe"])

    def test_bad_icons_and_outputs_are_refused_before_anything_is_written(self):
        icon = os.path.join(self.root, "icon.ico")
        header_only = struct.pack("<HHHBBBBHHII", 0, 1, 1, 16, 16, 0, 0, 1, 32, 5000, 22)
        cases = [
            ("text as icon", b"not an icon", ["--icon", icon], [icon, "no icon directory"]),
            ("image outside", header_only, ["--icon", icon], [icon, "image 1 is outside the file"]),
            ("missing icon", None, ["--icon", icon + ".none"], [icon + ".none", "No such file"]),
        ]
        for name, icon_bytes, options, fragments in cases:
            with self.subTest(name):
                if icon_bytes is not None:
                    write(icon, icon_bytes)
                result = pack(self.app, None, self.out, *options)
                message = result.stderr.decode()
                self.assertEqual(result.returncode, 1, message)
                self.assertEqual(message.count("\n"), 1, message)
                for fragment in fragments:
                    self.assertIn(fragment, message)
                self.assert_nothing_left_behind([])
        nowhere = os.path.join(self.root, "no", "such", "dir", "app.exe")
        result = pack(self.app, None, nowhere)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"cannot write '{nowhere}'", result.stderr.decode())
        library = open(self.app, "rb").read()
        result = pack(self.app, None, self.app)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"'{self.app}' is the application itself", result.stderr.decode())
        self.assertEqual(open(self.app, "rb").read(), library)

    def test_an_output_that_is_not_a_regular_file_is_refused_and_left_alone(self):
        pipe = os.path.join(self.out_dir, "pipe")
        os.mkfifo(pipe)
        directory = os.path.join(self.out_dir, "directory.exe")
        os.makedirs(directory)
        for output in (os.devnull, pipe, directory):
            with self.subTest(output=output):
                kind = os.stat(output).st_mode
                result = pack(self.app, None, output)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 f"packer: cannot write '{output}': it exists and is not a regular file\n")
                self.assertEqual(os.stat(output).st_mode, kind)
        self.assert_nothing_left_behind(["pipe", "directory.exe"])
        self.assertEqual(os.listdir(directory), [])


class PackResults(Workspace):

    def test_library_first_then_each_directory_with_backslash_names(self):
        files = {"b.txt": b"bb", "a.txt": b"a", "sub/z.bin": b"z" * 40000, "sub/deep/q": b"",
                 "sub/m": b"m", "A2/x": b"xx"}
        for name, content in files.items():
            write(os.path.join(self.tree, name), content)
        os.symlink("b.txt", os.path.join(self.tree, "link.txt"))
        result = pack(self.app, self.tree + "/", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows, _ = listing(self.out)
        self.assertEqual(rows, [
            ("app.dll", os.path.getsize(ARGS.app)),
            ("a.txt", 1), ("b.txt", 2), ("link.txt", 2),
            ("A2\\x", 2),
            ("sub\\m", 1), ("sub\\z.bin", 40000),
            ("sub\\deep\\q", 0),
        ])
        self.assert_nothing_left_behind(["app.exe"])

    def test_an_empty_directory_or_none_gives_the_library_alone(self):
        for directory in (self.tree, None, ""):
            with self.subTest(directory=directory):
                result = pack(self.app, directory, self.out)
                self.assertEqual(result.returncode, 0, result.stderr)
                rows, result = listing(self.out)
                self.assertEqual(rows, [("app.dll", os.path.getsize(ARGS.app))])
                self.assertTrue(result.stdout.splitlines()[-1].startswith("1 file, "))

    def test_the_library_and_an_earlier_output_inside_the_directory_are_not_packed_again(self):
        shutil.copy(ARGS.app, os.path.join(self.tree, "app.dll"))
        write(os.path.join(self.tree, "data.txt"), b"data")
        inner_out = os.path.join(self.tree, "app.exe")
        library = os.path.join(self.tree, "app.dll")
        for _ in range(2):
            result = pack(library, self.tree, inner_out)
            self.assertEqual(result.returncode, 0, result.stderr)
        rows, _ = listing(inner_out)
        self.assertEqual([name for name, _ in rows], ["app.dll", "data.txt"])
        self.assertEqual(sorted(os.listdir(self.tree)), ["app.dll", "app.exe", "data.txt"])

    def test_summary_names_files_bytes_size_ratio_and_time(self):
        write(os.path.join(self.tree, "data.txt"), b"d" * 1000)
        result = pack(self.app, self.tree, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"", "no progress display without a terminal")
        summary = result.stdout.decode()
        self.assertRegex(summary, r"^packed 2 files, [\d.]+ KiB, into .*app\.exe: [\d.]+ KiB "
                                  r"\([\d.]+% of the input\) in [\d.]+ s; the application is a "
                                  r"run_code library\n"
                                  r"unpacks to a per-launch directory '.*'\n$")
        quiet = pack(self.app, self.tree, self.out, "--quiet")
        self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (0, b"", b""))

    def progress_shown(self, columns):
        """What a pack draws on a terminal of that many columns (0: unknown)."""
        controller, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        process = subprocess.Popen(
            [ARGS.packer, "pack", self.app, self.tree, "-o", self.out,
             "--level", "19"], stdout=subprocess.PIPE, stderr=terminal)
        os.close(terminal)
        shown = b""
        while True:
            ready, _, _ = select.select([controller], [], [], 60)
            if not ready:
                break
            try:
                piece = os.read(controller, 4096)
            except OSError:
                break
            if not piece:
                break
            shown += piece
        summary = process.stdout.read()
        process.stdout.close()
        process.wait()
        os.close(controller)
        self.assertEqual(process.returncode, 0)
        self.assertTrue(summary.startswith(b"packed 2 files"), summary)
        self.assertTrue(shown.endswith(b"\r"), "the line is cleared before the summary")
        return shown

    def test_progress_is_drawn_on_a_terminal_within_its_width(self):
        write(os.path.join(self.tree, "big.bin"), os.urandom(4 * 1024 * 1024))
        shown = self.progress_shown(0)
        self.assertRegex(shown, rb"\rpacking: file [12] of 2, [\d.]+ (bytes|KiB|MiB) of [\d.]+ MiB \(\d+%\)")
        self.assertTrue(all(len(line) < 80 for line in shown.split(b"\r")))
        # A line as wide as the terminal would wrap, and each redraw would add one.
        narrow = self.progress_shown(20)
        self.assertIn(b"\rpacking: file ", narrow)
        self.assertNotIn(b"\n", narrow)
        self.assertTrue(all(len(line) <= 19 for line in narrow.split(b"\r")), narrow)

    def test_an_interrupted_pack_leaves_nothing_behind(self):
        write(os.path.join(self.tree, "big.bin"), os.urandom(16 * 1024 * 1024))
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                process = subprocess.Popen(
                    [ARGS.packer, "pack", self.app, self.tree, "-o", self.out,
                     "--level", "19"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.time() + 30
                while not any(".partial-" in n for n in os.listdir(self.out_dir)):
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.01)
                time.sleep(0.2)
                process.send_signal(sig)
                self.assertEqual(process.wait(), -sig)
                self.assert_nothing_left_behind([])

    def test_the_number_of_threads_does_not_change_a_byte(self):
        # A window of 2^18 makes compression jobs of 1 MiB, so that several
        # workers have work at once.
        chunk = os.urandom(64 * 1024)
        write(os.path.join(self.tree, "big.bin"), b"".join(chunk[:i * 997 % 65536] + chunk
                                                           for i in range(80)))
        made = {}
        for threads in ("1", "3", None):
            out = os.path.join(self.out_dir, f"threads-{threads}.exe")
            options = ["--window-log", "18"] + (["--threads", threads] if threads else [])
            result = pack(self.app, self.tree, out, *options)
            self.assertEqual(result.returncode, 0, result.stderr)
            made[threads] = open(out, "rb").read()
        self.assertEqual(made["1"], made["3"])
        self.assertEqual(made["1"], made[None])

    def test_a_checksum_is_stored_unless_turned_off(self):
        def has_checksum(path):
            data = open(path, "rb").read()
            frame = data.index(b"JUX\x28\xb5\x2f\xfd") + 3
            # Bit 2 of the frame header descriptor: a checksum ends the frame.
            return bool(data[frame + 4] & 0x04)
        block = os.path.join(self.out_dir, "one.bin")
        for options, stored in (((), True), (("--checksum",), True), (("--no-checksum",), False)):
            with self.subTest(options=options):
                result = run("block", "-o", block, *options, "app.dll", self.app)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(has_checksum(block), stored)
                result = pack(self.app, None, self.out, "--quiet", *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(has_checksum(self.out), stored)


class Programs(Workspace):
    def test_a_program_is_told_from_a_library_by_its_header_and_said_so(self):
        program = os.path.join(self.root, "tool.exe")
        shutil.copy(ARGS.program, program)
        write(os.path.join(self.tree, "data.txt"), b"data")
        for application, kind in ((program, "program"), (self.app, "run_code library")):
            with self.subTest(kind):
                result = pack(application, self.tree, self.out)
                self.assertEqual(result.returncode, 0, result.stderr)
                # The summary's first line; the second says where it unpacks.
                summary = result.stdout.decode().splitlines()[0]
                self.assertTrue(summary.endswith(f"; the application is a {kind}"), result.stdout)
                document = json.loads(run("list", "--json", self.out).stdout)
                self.assertEqual(document["application"], kind)
                self.assertEqual(document["records"][0]["name"], os.path.basename(application))
                rows, table = listing(self.out)
                # Where it unpacks follows the kind on the totals line.
                self.assertIn(f"; the application is a {kind}; unpacks to ", table.stdout)
                # What the launcher reads: the kind at offset 16 of its descriptor.
                pe = pefile.PE(self.out, fast_load=True)
                descriptor = section(pe, ".attdesc")
                self.assertEqual(pe.get_dword_at_rva(descriptor.VirtualAddress + 16),
                                 1 if kind == "program" else 0)
                pe.close()


class OutsideLinks(Workspace):
    """A symbolic link below the folder that leads outside it may carry files
    the user never meant to ship: each one is named, and --strict refuses."""

    def test_each_link_that_leaves_the_folder_is_named_once(self):
        outside = os.path.join(self.root, "secrets")
        write(os.path.join(outside, "key"), b"secret")
        os.symlink(os.path.join(outside, "key"), os.path.join(outside, "again"))
        write(os.path.join(self.tree, "inside.txt"))
        os.symlink(os.path.join(outside, "key"), os.path.join(self.tree, "key"))
        os.makedirs(os.path.join(self.tree, "sub"))
        os.symlink("../inside.txt", os.path.join(self.tree, "sub", "ok"))
        # Below a link that leaves, the links are outside already: not named again.
        os.symlink(outside, os.path.join(self.tree, "sub", "secrets"))
        real = os.path.realpath(outside)

        def line(link, target, strict):
            return (f"packer: {'' if strict else 'warning: '}'{self.tree}/{link}' is a symbolic "
                    f"link to '{target}', outside '{self.tree}'")
        result = pack(self.app, self.tree, self.out, "--quiet", text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines(), [line("key", f"{real}/key", False),
                                                      line("sub/secrets", real, False)])
        self.assertIn("sub\\secrets\\again", listing(self.out)[1].stdout)
        write(self.out, b"an earlier build")
        result = pack(self.app, self.tree, self.out, "--strict", text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            line("key", f"{real}/key", True), line("sub/secrets", real, True),
            "packer: nothing written: --strict refuses links that lead outside DIRECTORY"])
        self.assertEqual(open(self.out, "rb").read(), b"an earlier build")
        self.assert_nothing_left_behind(["app.exe"])


class UnpackTo(Workspace):
    """Where the executable unpacks: specs checked with the launcher's own
    grammar, stored with the content key, and shown by list."""

    def stored(self, *options):
        shutil.rmtree(self.out_dir, ignore_errors=True)
        os.makedirs(self.out_dir)
        result = pack(self.app, self.tree, self.out, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(run("list", "--json", self.out).stdout)
        return result.stdout.decode(), document

    def test_a_spec_the_launcher_could_not_use_is_refused_in_one_line(self):
        rows = [
            ("{TEMP}\\x_{NOPE}_{PID}", "the unknown placeholder {NOPE}"),
            ("{TEMP}\\x_{}_{PID}", "the unknown placeholder {}"),
            ("onefile_{PID}", "may give a relative path"),
            ("C:onefile_{PID}", "may give a relative path"),
            ("\\onefile_{PID}", "may give a relative path"),
            ("{PROGRAM_DIR}\\x_{PID}", "may give a relative path"),
            ("{TEMP}\\app", "needs {CONTENT}"),
            ("{CACHE_DIR}\\{PROGRAM_BASE}", "needs {CONTENT}"),
            ("{TEMP}\\..\\{CONTENT}", "'.' or '..' component"),
            ("{TEMP}\\" + "x" * 4060 + "{CONTENT}", "cannot fit"),
        ]
        for spec, fragment in rows:
            with self.subTest(spec=spec[:40]):
                self.reset()
                result = pack(self.app, None, self.out, "--unpack-to", spec, text=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("packer: pack: --unpack-to: "), result.stderr)
                self.assertIn(fragment, result.stderr)
                self.assert_nothing_left_behind([])

    def test_sound_specs_are_stored_in_order_with_their_kind(self):
        summary, document = self.stored()
        self.assertEqual(document["unpack_to"],
                         [{"spec": "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}", "kind": "per-launch"}])
        self.assertNotIn("content_key", document)
        self.assertIn("unpacks to a per-launch directory '{TEMP}\\onefile_", summary)

        specs = ["D:\\apps\\{CONTENT}", "\\\\server\\share\\x_{TIME}", "{HOME}\\c\\{content}"]
        summary, document = self.stored(*[f"--unpack-to={spec}" for spec in specs],
                                        "--cache-days", "7")
        self.assertEqual(document["unpack_to"],
                         [{"spec": specs[0], "kind": "cache"},
                          {"spec": specs[1], "kind": "per-launch"},
                          {"spec": specs[2], "kind": "cache"}])
        self.assertRegex(document["content_key"], "^[0-9a-f]{16}$")
        self.assertEqual(document["cache_unused_days"], 7)
        self.assertIn("unpacks to a cache 'D:\\apps\\{CONTENT}', then a per-launch directory", summary)
        table = run("list", self.out, text=True).stdout.splitlines()[-1]
        self.assertIn("; unpacks to a cache 'D:\\apps\\{CONTENT}'", table)

        _, document = self.stored("--cache")
        self.assertEqual([(row["spec"], row["kind"]) for row in document["unpack_to"]],
                         [("{CACHE_DIR}\\onefile\\{CONTENT}", "cache"),
                          ("{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}", "per-launch")])
        self.assertEqual(document["cache_unused_days"], 30)

    def test_the_content_key_follows_the_attached_data_alone(self):
        def key(*options):
            return self.stored("--unpack-to", "{TEMP}\\{CONTENT}", *options)[1]["content_key"]
        first = key()
        self.assertEqual(key(), first, "the same inputs give the same key")
        self.assertEqual(key("--cache-days", "3"), first)
        write(os.path.join(self.tree, "data.txt"), b"more")
        self.assertNotEqual(key(), first, "another build shares the directory")

    def test_the_key_hashes_the_block_which_the_settings_leave_as_it_is(self):
        write(os.path.join(self.tree, "data.txt"), b"d" * 1000)

        def block_and_key(*options):
            _, document = self.stored(*options)
            offset, _ = section_span(self.out)
            with open(self.out, "rb") as f:
                data = f.read()
            return data[offset:offset + document["attached_data_bytes"]], document.get("content_key")

        plain, _ = block_and_key()
        cached, key = block_and_key("--cache")
        self.assertEqual(cached, plain)
        self.assertEqual(key, hashlib.sha256(plain).hexdigest()[:16])


class Dependencies(Workspace):
    """A library that imports packer_dependency.dll and delay-loads
    packer_delayed.dll, neither of which Windows has."""

    def setUp(self):
        super().setUp()
        self.library = os.path.join(self.root, "dependent.dll")
        with_delay_directory(ARGS.dependent, self.library, "packer_delayed.dll")

    def warning(self, importer, dll, strict=False):
        return (f"packer: {'' if strict else 'warning: '}'{importer}' imports '{dll}', "
                "which is neither in the payload nor part of Windows")

    def test_each_missing_dll_is_named_with_its_importer(self):
        result = pack(self.library, None, self.out, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines(), [
            self.warning(self.library, "packer_dependency.dll"),
            self.warning(self.library, "packer_delayed.dll")])
        self.assertTrue(result.stdout.startswith("packed 1 file,"), result.stdout)
        # A plugin below the directory is read as well; the DLLs count as
        # carried wherever they lie and however their names are cased.
        plugin = os.path.join(self.tree, "plugins", "plugin.dll")
        write(plugin, open(self.library, "rb").read())
        write(os.path.join(self.tree, "bin", "PACKER_Dependency.DLL"), b"MZ")
        result = pack(self.library, self.tree, self.out, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines(), [
            self.warning(self.library, "packer_delayed.dll"),
            self.warning(plugin, "packer_delayed.dll")])
        write(os.path.join(self.tree, "packer_delayed.dll"), b"MZ")
        result = pack(self.library, self.tree, self.out, "--strict", text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_api_sets_and_system_dlls_need_no_carrying(self):
        data = open(self.library, "rb").read()
        for name in (b"api-ms-win-crt-l1.dll", b"EXT-MS-WIN-X-L1-1.DLL", b"ADVAPI32.dll\0\0\0\0\0\0\0\0\0"):
            with self.subTest(name=name):
                self.assertEqual(len(name), len(b"packer_dependency.dll"))
                write(self.library, data.replace(b"packer_dependency.dll\0", name + b"\0"))
                result = pack(self.library, None, self.out, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.splitlines(),
                                 [self.warning(self.library, "packer_delayed.dll")])

    def test_strict_refuses_and_writes_nothing(self):
        write(self.out, b"an earlier build")
        result = pack(self.library, None, self.out, "--strict", text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            self.warning(self.library, "packer_dependency.dll", strict=True),
            self.warning(self.library, "packer_delayed.dll", strict=True),
            "packer: nothing written: --strict refuses a payload with missing DLLs"])
        self.assertEqual(result.stdout, "")
        self.assertEqual(open(self.out, "rb").read(), b"an earlier build")
        self.assert_nothing_left_behind(["app.exe"])


if __name__ == "__main__":
    main("dependent", "program")
