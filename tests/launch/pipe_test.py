#!/usr/bin/env python3
"""A caller that reads a launch's output through a pipe sees the pipe's end
with the launch's end, also when the launch is the first program of a Wine
session with a window: Wine then starts its desktop process, which keeps
the standard error of the process whose window started it. A launcher that
ended before that process was ready left it waiting, holding the caller's
pipe, so `wine64 app.exe 2>&1 | cat` never returned. Also prints what a
short launch takes when it starts the desktop against one that finds it
running, which is what waiting for the window costs."""
import argparse
import os
import select
import subprocess
import sys
import time
import unittest

ARGS = None

# Wine closes a desktop a few seconds after the last program that used it
# ended.
DESKTOP_CLOSE_WAIT_S = 30
# The longest a reader may wait for the pipe's end after the launch ended.
# Wine closes a desktop one second after the last program that used it has
# ended, and the desktop process that the launch started holds the pipe
# until then.
PIPE_END_LIMIT_S = 2.0


def desktop_processes():
    """Ids of the Wine desktop processes of this test's prefix."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().split(b"\0")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
        if any(b"explorer.exe" in part.lower() for part in command) and prefix in environment:
            found.append(int(pid))
    return found


def wait_for_no_desktop():
    deadline = time.monotonic() + DESKTOP_CLOSE_WAIT_S
    while desktop_processes():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.5)
    return True


def launch_through_pipe(launcher):
    """(seconds from the launch's end to the pipe's end or None, the launch's
    own time, its status, what came through the pipe)."""
    environment = dict(os.environ, TEST_APP_ACTIONS="say=through the pipe;exit=7")
    started = time.monotonic()
    process = subprocess.Popen([ARGS.wine, launcher, "a", "b"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=environment)
    output = b""
    ended = None
    while True:
        if ended is None and process.poll() is not None:
            ended = time.monotonic()
        limit = 60 if ended is None else PIPE_END_LIMIT_S * 5
        ready, _, _ = select.select([process.stdout], [], [], 0.05 if ended is None else limit)
        if ready:
            piece = os.read(process.stdout.fileno(), 65536)
            if not piece:
                break
            output += piece
        elif ended is not None:
            process.stdout.close()
            return None, ended - started, process.returncode, output
    closed = time.monotonic()
    process.wait()
    if ended is None:
        ended = closed
    process.stdout.close()
    return closed - ended, ended - started, process.returncode, output


class PipeEnd(unittest.TestCase):
    def test_the_pipe_ends_with_the_launch_even_when_it_starts_the_desktop(self):
        for name in ("program_launcher", "app_launcher"):
            with self.subTest(name):
                launcher = os.path.join(ARGS.launchers, name + ".exe")
                if not wait_for_no_desktop():
                    self.skipTest("Wine's desktop stays open: other programs use it")
                late, first, status, output = launch_through_pipe(launcher)
                self.assertEqual(status, 7, output)
                self.assertIn(b"through the pipe", output)
                self.assertIsNotNone(late, "the pipe was still held after the launch ended")
                self.assertLess(late, PIPE_END_LIMIT_S)
                # The same launch with the desktop already running.
                _, warm, _, _ = launch_through_pipe(launcher)
                print(f"{name}: {first * 1000:.0f} ms when it starts the desktop, "
                      f"{warm * 1000:.0f} ms with it running; pipe ended {late * 1000:.0f} ms "
                      "after the launch", file=sys.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--launchers", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
