#!/usr/bin/env python3
"""quelvane /RENAME with a keeper running, on a private Xvfb (bench/display.py):
the X test client owns 1,000 windows, quelvane /WATCH runs beside the rule
file, and the same window is renamed ROUNDS times with
`quelvane /RENAME /WINDOW ID TITLE` (the title given, as once it is confirmed).
Times, as xprop -spy sees the window's _NET_WM_NAME change: from the start of
/RENAME to the window showing the new title, and from /RENAME's line that the
file is saved to the same.

usage: x11_rename_bench.py --quelvane PATH --client PATH [--windows N] [--rounds N]

Prints the rows of its Markdown table; bench/sections.md has the rest. Every
step has a time limit; nothing waits forever.
"""
import argparse
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

from display import PrivateDisplay, stop_process


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quelvane", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--windows", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=40)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quelvane-bench-")
    display = PrivateDisplay()
    children = []
    try:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(display.env, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=runtime)
        client = subprocess.Popen([args.client, "title=QvRenameMe\tclass=BenchRename"], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        children.append(client)
        window = client.stdout.readline().strip()
        if client.stdout.readline().strip() != "ready":
            raise RuntimeError("the test client did not start")
        client.stdin.write(f"many {args.windows - 1} Bench BenchClass\n")
        client.stdin.flush()
        if client.stdout.readline().strip() != "ok":
            raise RuntimeError("the test client did not make its windows")

        tool = os.path.join(work, "quelvane")
        shutil.copy(args.quelvane, tool)
        with open(os.path.join(work, "quelvane.ini"), "w") as rule_file:
            rule_file.write("; benchmark rules\n[Other]\nexe=nothing-like-it\nsettitle=x\n")
        keeper = subprocess.Popen([tool, "/WATCH"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True)
        children.append(keeper)
        for _ in range(4):  # banner, "Finding windows...", the one rule's two lines
            keeper.stdout.readline()
        threading.Thread(target=lambda: [None for _ in keeper.stdout], daemon=True).start()

        titles = queue.Queue()
        spy = subprocess.Popen(["xprop", "-spy", "-id", window, "_NET_WM_NAME"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        children.append(spy)

        def read_titles():
            for line in spy.stdout:
                titles.put((time.monotonic(), line.strip()))
        threading.Thread(target=read_titles, daemon=True).start()

        from_start, from_saved, lost = [], [], 0
        for round_number in range(args.rounds):
            title = f"Renamed {round_number}"
            while not titles.empty():
                titles.get_nowait()
            started = time.monotonic()
            rename = subprocess.Popen([tool, "/RENAME", "/WINDOW", window, title], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
            saved = None
            for line in rename.stdout:
                if line.startswith("-- Section ") and saved is None:
                    saved = time.monotonic()
            rename.wait(timeout=30)
            seen = None
            deadline = started + 5.0
            while seen is None and time.monotonic() < deadline:
                try:
                    stamp, line = titles.get(timeout=max(0.0, deadline - time.monotonic()))
                except queue.Empty:
                    break
                if line.endswith(f'"{title}"'):
                    seen = stamp
            if seen is None or saved is None:
                lost += 1
                continue
            from_start.append((seen - started) * 1000)
            from_saved.append((seen - saved) * 1000)
            time.sleep(0.05)
        for name, values in (("from the start of /RENAME", from_start), ("from the file saved", from_saved)):
            print(f"| {args.windows:,} | {name} | {len(values)} | {percentile(values, 0.5):.1f} ms "
                  f"| {percentile(values, 0.99):.1f} ms | {max(values):.1f} ms | {lost} |")
    finally:
        for child in reversed(children):
            stop_process(child)
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
