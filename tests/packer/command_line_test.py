#!/usr/bin/env python3
"""The packer's command line as a user meets it: each command's status and
first line for good and bad arguments, and every command's help and version."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from packer_tools import main, run, Workspace  # noqa: E402


def listed_commands(help_text):
    """The command names of the packer's --help, in the order it lists them."""
    lines = help_text.splitlines()
    start = next(i for i, line in enumerate(lines) if line in ("Subcommands:", "Commands:")) + 1
    names = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        names.append(line.split()[0])
    return names


class CommandLine(Workspace):
    def test_each_command_line_gets_its_status_and_its_line(self):
        """Each row: the arguments, the exit status, and the first line printed
        (on standard error when the status is not 0), exactly or as a pattern."""
        app, out, tree = self.app, self.out, self.tree
        see_pack = "(see 'packer pack --help')"
        rows = [
            (["frobnicate"], 64, "packer: unknown command 'frobnicate' (see 'packer --help')"),
            (["--frobnicate"], 64, "packer: unknown option '--frobnicate' (see 'packer --help')"),
            (["pack", app], 64, f"packer: pack: --output is required {see_pack}"),
            (["pack", "-o", out], 64, f"packer: pack: APP is required {see_pack}"),
            (["pack", app, "-o"], 64,
             f"packer: pack: the option --output needs a value, which is missing {see_pack}"),
            (["pack", app, "-o", out, "--level"], 64,
             f"packer: pack: the option --level needs a value, which is missing {see_pack}"),
            (["pack", app, tree, "extra", "-o", out], 64,
             f"packer: pack: unexpected operand 'extra' {see_pack}"),
            (["pack", app, "-o", out, "--levle", "3"], 64,
             f"packer: pack: unknown option '--levle' {see_pack}"),
            (["pack", app, "-o", out, "--level", "0"], 2,
             f"packer: pack: --level: takes a whole number from 1 to 22, not '0' {see_pack}"),
            (["pack", app, "-o", out, "--level=23"], 2,
             f"packer: pack: --level: takes a whole number from 1 to 22, not '23' {see_pack}"),
            (["pack", app, "-o", out, "--level", "5x"], 2,
             f"packer: pack: --level: takes a whole number from 1 to 22, not '5x' {see_pack}"),
            (["pack", app, "-o", out, "--window-log", "28"], 2,
             f"packer: pack: --window-log: takes a whole number from 10 to 27, not '28' {see_pack}"),
            (["pack", app, "-o", out, "--window-log=9"], 2,
             f"packer: pack: --window-log: takes a whole number from 10 to 27, not '9' {see_pack}"),
            (["pack", app, f"--output={out}", "--level=5"], 0,
             r"re:packed 1 file, [\d.]+ KiB, into .*app\.exe: .*"),
            (["pack", app, "-o", out, "--threads", "0"], 2,
             f"packer: pack: --threads: takes a whole number from 1 to 256, not '0' {see_pack}"),
            (["pack", app, "-o", out, "--threads=many"], 2,
             f"packer: pack: --threads: takes a whole number from 1 to 256, not 'many' {see_pack}"),
            (["pack", app, "-o", out, "--uac", "root"], 2,
             "packer: pack: --uac: takes requireAdministrator, highestAvailable or asInvoker, "
             f"not 'root' {see_pack}"),
            (["pack", app, "-o", out, "--version-info", "Colour=blue"], 2,
             r"re:packer: pack: --version-info: takes KEY=VALUE with KEY one of .*; not 'Colour=blue' .*"),
            (["pack", app, "-o", out, "--version-info", "FileVersion"], 2,
             r"re:packer: pack: --version-info: takes KEY=VALUE .*; not 'FileVersion' .*"),
            (["pack", app, "-o", out, "--version-info", "FileVersion=1.2.3.4.5"], 2,
             r"re:packer: pack: --version-info: FileVersion takes one to four numbers .*; not '1\.2\.3\.4\.5' .*"),
            (["pack", app, "-o", out, "--version-info", "ProductVersion=1.65536"], 2,
             r"re:packer: pack: --version-info: ProductVersion takes one to four numbers .*"),
            (["pack", app, "-o", out, "--version-info", "FileVersion=v1"], 2,
             r"re:packer: pack: --version-info: FileVersion takes one to four numbers .*"),
            (["pack", app, "-o", out, "--version-info", "FileDescription=" + "x" * 1025], 2,
             r"re:packer: pack: --version-info: the value of FileDescription is longer than \d+ characters .*"),
            (["pack", "--version"], 0, "re:packer \\d+\\.\\d+\\.\\d+"),
            (["list", out], 0, r"re:\s+SIZE  NAME"),
            (["list", "--json", out], 0, "{"),
            (["list"], 64, "packer: list: OUT.exe is required (see 'packer list --help')"),
            (["list", out, "--frobnicate"], 64,
             "packer: list: unknown option '--frobnicate' (see 'packer list --help')"),
            (["list", "--help"], 0, "show the files that a built executable carries"),
            (["list", "--version"], 0, "re:packer \\d+\\.\\d+\\.\\d+"),
            (["extract", out], 64, "packer: extract: DIR is required (see 'packer extract --help')"),
            (["block", "-o", out + ".bin", "--levle", "3"], 64,
             "packer: block: unknown option '--levle' (see 'packer block --help')"),
            (["block", "-o", out + ".bin", "name"], 64,
             "packer: block: the record 'name' has a name but no file (see 'packer block --help')"),
            (["block", "--window-log", "32", "-o", out + ".bin"], 2,
             "packer: block: --window-log: takes a whole number from 10 to 31, not '32' "
             "(see 'packer block --help')"),
        ]
        for args, status, line in rows:
            with self.subTest(args=args):
                result = run(*args, text=True)
                shown = result.stdout if status == 0 else result.stderr
                self.assertEqual(result.returncode, status, result.stderr)
                first = shown.splitlines()[0] if shown else ""
                if line.startswith("re:"):
                    self.assertRegex(first, "^" + line[3:] + "$")
                else:
                    self.assertEqual(first, line)
                if status != 0:
                    self.assertEqual(shown.count("\n"), 1, shown)
        self.assertFalse(os.path.exists(out + ".bin"))

    def test_every_command_has_help_and_version_and_the_exit_codes(self):
        version = run("--version", text=True)
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^packer \d+\.\d+\.\d+\n$")
        general = run("--help", text=True)
        self.assertEqual(general.returncode, 0)
        commands = listed_commands(general.stdout)
        self.assertEqual(commands, ["pack", "list", "extract", "block", "wrap"])
        # The line for a missing command names every command the help lists.
        missing = run(text=True)
        self.assertEqual(missing.returncode, 64)
        self.assertEqual(missing.stderr, "packer: a command is missing: " + ", ".join(commands[:-1]) +
                         f" or {commands[-1]} (see 'packer --help')\n")
        fragments = {
            "pack": ["packer pack [OPTIONS] APP [DIRECTORY]", "-o,--output OUT.exe",
                     "--icon", "--level", "--window-log", "memory", "--no-checksum", "--strict",
                     "--console", "--uac LEVEL", "--version-info KEY=VALUE", "--threads N",
                     "2147483648 bytes"],
            "list": ["packer list [OPTIONS] OUT.exe", "--json"],
            "extract": ["packer extract [OPTIONS] OUT.exe DIR", "empty"],
            "block": ["packer block", "--records"],
            "wrap": ["packer wrap [OPTIONS] BLOCK", "--program"],
        }
        self.assertEqual(sorted(fragments), sorted(commands))
        for command, expected in fragments.items():
            with self.subTest(command=command):
                result = run(command, "--help", text=True)
                self.assertEqual(result.returncode, 0)
                for fragment in expected + ["Exit status", "  64  bad usage"]:
                    self.assertIn(fragment, result.stdout)
                self.assertTrue(all(len(l) < 80 for l in result.stdout.splitlines()),
                                result.stdout)
                self.assertEqual(run(command, "--version", text=True).stdout, version.stdout)
        self.assertIn("  64  bad usage", general.stdout)


if __name__ == "__main__":
    main()
