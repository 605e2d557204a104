#!/usr/bin/env python3
"""The benchmarks' display: a private Xvfb, with openbox on it when asked.

usage: display.py [--openbox] -- COMMAND [ARGUMENT...]

Runs COMMAND with DISPLAY set to a fresh private Xvfb (1280x1024, 24 bits,
no TCP), and openbox managing it when asked, and takes both down when COMMAND
ends; exits with COMMAND's status. Python benchmarks use PrivateDisplay
directly, one per desktop they need.
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import time


def stop_process(process):
    """Ends a child: asked first, killed when it does not go within 10 s."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PrivateDisplay:
    """A private Xvfb that took the first free display number, and openbox
    when window_manager is set. env is the environment for its clients."""

    def __init__(self, window_manager=False, limit=20.0):
        self.manager = None
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=[write_end],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + limit
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 1)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.number = number.decode().strip()
        self.env = dict(os.environ, DISPLAY=":" + self.number)
        if window_manager:
            self._start_window_manager(limit)

    def _start_window_manager(self, limit):
        self.manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + limit
        while subprocess.run(["wmctrl", "-m"], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("openbox did not start")
            time.sleep(0.1)

    def close(self):
        stop_process(self.manager)
        stop_process(self.server)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--openbox", action="store_true", help="run openbox on the display")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    # A stop of the benchmark ends the command and then the display.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with PrivateDisplay(window_manager=args.openbox) as display:
        child = subprocess.Popen(command, env=display.env)
        try:
            return child.wait()
        finally:
            stop_process(child)


if __name__ == "__main__":
    sys.exit(main())
