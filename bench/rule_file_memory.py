#!/usr/bin/env python3
"""The peak resident set of quelvane reading large rule files, against each
file's size: many small sections, many keys in one section, and one section
repeated; in each mode that reads one: /CHECK, a plain run, and the keeper
(/WATCH at its start and at one save of the file, then /STOP). Each is its own
process, measured alone (wait4); run on a display of its own
(bench/display.py).

usage: rule_file_memory.py QUELVANE [MIB [MODE...]]
       (MIB: each file's size, 16 unless told; MODE: check, run, keeper)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def shapes():
    """Each shape's name, the text it starts with, and its piece i."""
    return [
        ("many sections", "", lambda i: f"[S{i}]\nexe=a\nsettitle=b\n"),
        ("many keys in one section", "[S]\n", lambda i: f"k{i}=v\n"),
        ("one section repeated", "", lambda i: "[S]\nexe=a\nsettitle=b\n"),
    ]


def write_shape(path, start, piece, size):
    """Writes a file of start and pieces up to about size bytes, never
    holding it whole: a forked child counts this process's resident set as
    its own until it runs the tool, so the measuring process stays small.
    Returns the file's size."""
    with open(path, "w") as file:
        file.write(start)
        total, i, batch = len(start), 0, []
        while total < size:
            text = piece(i)
            batch.append(text)
            total += len(text)
            i += 1
            if len(batch) == 4096:
                file.write("".join(batch))
                batch = []
        file.write("".join(batch))
    return total


def peak_rss_kib(command, env=None):
    """The peak resident set of command's process alone, in KiB."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, _, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_idle(pid, limit):
    """Until the process has used no CPU for a second (it waits for events);
    False when it is still busy after limit seconds."""
    deadline = time.monotonic() + limit
    last, since = cpu_ticks(pid), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = cpu_ticks(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 1.0:
            return True
    return False


def keeper_peak_rss_kib(tool, rule_file, env, limit=600):
    """The keeper's peak resident set over its start and one save of the
    rule file; None when it did not settle within limit seconds."""
    keeper = subprocess.Popen([tool, "/WATCH"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    threading.Thread(target=lambda: [None for _ in keeper.stdout], daemon=True).start()
    settled = wait_idle(keeper.pid, limit)
    if settled:
        with open(rule_file, "a") as file:
            file.write("; saved again\n")
        time.sleep(0.5)  # past the keeper's settling time for a save
        settled = wait_idle(keeper.pid, limit)
    if settled:
        subprocess.run([tool, "/STOP"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=60)
    else:
        keeper.kill()
    _, _, usage = os.wait4(keeper.pid, 0)
    return usage.ru_maxrss if settled else None


def main():
    quelvane = sys.argv[1]
    size = int(sys.argv[2]) * 2**20 if len(sys.argv) > 2 else 16 * 2**20
    modes = sys.argv[3:] or ["check", "run", "keeper"]
    with tempfile.TemporaryDirectory() as directory:
        runtime = os.path.join(directory, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=runtime)
        tool = os.path.join(directory, "quelvane")
        shutil.copy(quelvane, tool)
        path = os.path.join(directory, "quelvane.ini")
        for name, start, piece in shapes():
            for mode in modes:
                length = write_shape(path, start, piece, size)
                if mode == "check":
                    rss = peak_rss_kib([tool, "/CHECK", path], env)
                elif mode == "run":
                    rss = peak_rss_kib([tool], env)
                else:
                    rss = keeper_peak_rss_kib(tool, path, env)
                label = {"check": "/CHECK", "run": "plain run", "keeper": "keeper, start and one save"}[mode]
                if rss is None:
                    print(f"| {name} | {label} | {length / 2**20:.1f} MiB | did not settle | |", flush=True)
                    continue
                rss *= 1024
                print(f"| {name} | {label} | {length / 2**20:.1f} MiB | {rss / 2**20:.0f} MiB "
                      f"| {rss / length:.1f} |", flush=True)


if __name__ == "__main__":
    main()
