#!/usr/bin/env python3
"""Round trips of a plain run that renames every window, counted from outside.

usage: x11_rename_round_trips.py --quelvane PATH [--quelvane PATH...] --client PATH [--windows N] [--delay MS]

On a private Xvfb, N windows of the test client (half with an icon name
that is their title, half with none) are renamed by a rule of every window:
first from the applications' own titles (each run after /RESTORE), then again
over titles quelvane wrote (the same run repeated). Each run is timed
directly and through bench/x11_latency_proxy.py, which holds back the
server's answers by DELAY ms; the extra time over the delay is its number of
round trips. Prints one Markdown row per build: its round trips per window
for both, the median of three runs each.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from display import PrivateDisplay, stop_process  # noqa: E402

RULES = "[Every window]\nexe=x11_test_client\nwindows=all\nsettitle=R %title%\n"


def timed(command, env):
    start = time.monotonic()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quelvane", action="append", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--windows", type=int, default=100)
    parser.add_argument("--delay", type=int, default=20)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quelvane-bench-")
    display = PrivateDisplay()
    children = []
    try:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(display.env, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=runtime)
        specs = []
        for i in range(args.windows):
            title = f"Bench window {i} - a realistic title"
            specs.append(f"title={title}\tclass=BenchClass" + (f"\ticonname={title}" if i % 2 == 0 else ""))
        client = subprocess.Popen([args.client] + specs, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        children.append(client)
        while client.stdout.readline().strip() != "ready":
            pass
        proxy = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "x11_latency_proxy.py"),
                                  display.number, str(args.delay)], stdout=subprocess.PIPE, text=True)
        children.append(proxy)
        delayed_env = dict(env, DISPLAY=":" + proxy.stdout.readline().strip())
        print("| build | first rename: round trips per window | again over its own titles: round trips per window |")
        print("| --- | ---: | ---: |")
        for build in args.quelvane:
            directory = os.path.join(work, "tool-" + str(args.quelvane.index(build)))
            os.mkdir(directory)
            tool = os.path.join(directory, "quelvane")
            shutil.copy(build, tool)
            with open(os.path.join(directory, "quelvane.ini"), "w") as rule_file:
                rule_file.write(RULES)
            first, again = [], []
            for _ in range(3):
                timed([tool, "/RESTORE"], env)
                plain = timed([tool], env)
                timed([tool, "/RESTORE"], env)
                delayed = timed([tool], delayed_env)
                first.append((delayed - plain) * 1000 / args.delay / args.windows)
                plain = timed([tool], env)
                delayed = timed([tool], delayed_env)
                again.append((delayed - plain) * 1000 / args.delay / args.windows)
            print(f"| {build} | {statistics.median(first):.2f} | {statistics.median(again):.2f} |")
    finally:
        for child in children:
            stop_process(child)
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
