#!/usr/bin/env python3
"""Benchmarks of quelvane /WATCH on a private Xvfb each (bench/display.py, no
window manager), each a whole run of the real binary beside a rule file, with
the X test client (tests/x11/x11_test_client) owning the windows and timing
what it sees.

usage: x11_watch_bench.py BENCHMARK --quelvane PATH --client PATH [--windows N]

  reaction  the client resets a held window's title 200 times, 200-300 ms
            apart; the time from its change to the held title being back, as
            the client sees it (the server's PropertyNotify on its window)
  appear    a matching window is opened 60 times, 200-300 ms apart (and closed
            again); the time from its creation and mapping to its rename
  idle      30 s with no change on the desktop: quelvane's CPU time and
            context switches from /proc, its system calls from strace -c
  scale     1,000 title changes of windows no rule cares about, in a burst,
            then one of the held window; burst to set-back, on desktops of
            100, 1,000 and 5,000 windows side by side; and 99 changes, one
            per window, on 100 and 5,000
  burst     1,000 title changes over 1,000 windows no rule cares about with
            the held window's among them, 20 times: the held title back
            from its change (p50, p99), and the client's own time for its
            changes with no watcher, the least watcher and quelvane
  memory    quelvane's VmRSS and VmHWM watching 100 and 5,000 windows
  flood     a second client creates and destroys windows as fast as it can
            for --seconds (default 10) while the held window's title is reset
            every 200-300 ms: quelvane's VmHWM before and after, and the
            set-backs' times as in reaction

Prints the rows of its Markdown table; bench/sections.md has the rest. Every
step has a time limit; nothing waits forever.
"""
import argparse
import glob
import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

from display import PrivateDisplay, stop_process

HELD_APP = "QvHeldApp"
HELD = "QvHeld"


class LineChild:
    """A child process spoken to line by line, with time limits."""

    def __init__(self, command, env, stdin=True):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""

    def read_line(self, limit=30.0):
        deadline = time.monotonic() + limit
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no line from {self.process.args[0]} within {limit} s")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise EOFError(f"{self.process.args[0]} ended its output")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def send(self, command, limit=120.0):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        return self.read_line(limit)

    def stop(self):
        stop_process(self.process)


class Session:
    """A private Xvfb, the test client with WINDOWS windows (one of them to be
    held) and quelvane /WATCH holding it, with its output collected."""

    def __init__(self, args, windows, rules=None, keeper=True):
        self.children = []
        self.quelvane = None
        self.display = None
        self.work = tempfile.mkdtemp(prefix="quelvane-bench-")
        try:
            self.display = PrivateDisplay()
            self._start_client(args, windows)
            if keeper:
                self.start_keeper(args, rules)
        except BaseException:
            self.close()
            raise

    def _start_client(self, args, windows):
        # A keeper's lock and socket of its own: no other keeper on this
        # machine (another run's, a test's) can hold its session.
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(self.display.env, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=runtime)
        self.client = LineChild([args.client, f"title={HELD_APP}\tclass=BenchHeld"], self.env)
        self.children.append(self.client)
        self.held = self.client.read_line()
        if self.client.read_line() != "ready":
            raise RuntimeError("the test client did not start")
        if windows > 1 and self.client.send(f"many {windows - 1} Bench BenchClass") != "ok":
            raise RuntimeError("the test client did not make its windows")

    def start_keeper(self, args, rules=None):
        tool = os.path.join(self.work, "quelvane")
        shutil.copy(args.quelvane, tool)
        with open(os.path.join(self.work, "quelvane.ini"), "w") as rule_file:
            rule_file.write(rules or f"[_default]\nexe=x11_test_client\n[Held]\ntitle={HELD_APP}\nsettitle={HELD}\n")
        self.lines = []
        self.quelvane = subprocess.Popen([tool, "/WATCH"], env=self.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()

    def _collect(self):
        for line in self.quelvane.stdout:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def await_lines(self, count, limit=60.0):
        deadline = time.monotonic() + limit
        while len(self.lines) < count:
            if time.monotonic() > deadline or self.quelvane.poll() is not None:
                raise RuntimeError(f"quelvane wrote {self.lines} and no more")
            time.sleep(0.01)

    def close(self):
        stop_process(self.quelvane)
        for child in self.children:
            child.stop()
        if self.display is not None:
            self.display.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))]


def ms(microseconds):
    return f"{microseconds / 1000:.2f} ms"


def timings(answer, word):
    parts = answer.split()
    if not parts or parts[0] != word:
        raise RuntimeError(f"the test client answered {answer!r}")
    values = [int(part) for part in parts[1:] if part != "timeout"]
    return values, sum(1 for part in parts[1:] if part == "timeout")


def reaction(args):
    rounds = 200
    with Session(args, args.windows or 1000) as session:
        session.await_lines(4)  # banner, "Finding windows...", the held rule's two lines
        values, lost = timings(session.client.send(f"react {session.held} {HELD} {rounds} 200 300", 300), "react")
        set_backs = session.lines.count("Processing Held") - 1
    print(f"| {args.windows or 1000:,} | {rounds} | {ms(percentile(values, 0.5))} | {ms(percentile(values, 0.99))} "
          f"| {ms(max(values))} | {lost} | {set_backs} |")


def appear(args):
    rounds = 60
    rules = "[_default]\nexe=x11_test_client\n[Held]\ntitle=QvHeldApp\nsettitle=QvHeld\n" \
            "[New]\ntitle=QvNewWindow\nsettitle=QvNewRenamed\n"
    values = []
    lost = 0
    with Session(args, args.windows or 1000, rules) as session:
        session.await_lines(6)
        import random
        pause = random.Random(12345)
        for _ in range(rounds):
            time.sleep(pause.uniform(0.2, 0.3))
            answer = session.client.send("appear title=QvNewWindow\tclass=BenchClass QvNewRenamed", 30).split()
            if answer[0] != "appear":
                raise RuntimeError(f"the test client answered {answer!r}")
            if answer[2] == "timeout":
                lost += 1
            else:
                values.append(int(answer[2]))
            session.client.send(f"destroy {answer[1]}")
    print(f"| {args.windows or 1000:,} | {rounds} | {ms(percentile(values, 0.5))} | {ms(percentile(values, 0.99))} "
          f"| {ms(max(values))} | {lost} |")


def proc_figures(pid):
    # utime and stime in /proc/PID/stat are the whole process's; schedstat and
    # the context switches in status are each thread's own, so they are summed
    # over every thread (the keeper has more than one).
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime, fields 14 and 15
    nanoseconds = 0
    switches = {"voluntary_ctxt_switches": 0, "nonvoluntary_ctxt_switches": 0}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as schedstat:
                nanoseconds += int(schedstat.read().split()[0])
            with open(f"{task}/status") as status:
                for line in status:
                    name, _, value = line.partition(":")
                    if name in switches:
                        switches[name] += int(value.split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                switches[name] = int(value.split()[0])
    return ticks, nanoseconds, switches


def idle(args):
    seconds = args.seconds or 30
    windows = args.windows or 1000
    # --hold-all: a rule of every window holds each of them, not one alone.
    rules = "[_default]\nexe=x11_test_client\n[All]\nwindows=all\nsettitle=Kept %n%\n" if args.hold_all else None
    with Session(args, windows, rules) as session:
        session.await_lines(3 + windows if args.hold_all else 4)
        time.sleep(2)  # let the first pass's own title changes come back and pass
        pid = session.quelvane.pid
        # Not beside the rule file: its directory is watched, and the file's
        # creation would wake quelvane up once.
        trace_directory = tempfile.mkdtemp(prefix="quelvane-strace-")
        trace_file = os.path.join(trace_directory, "strace.txt")
        strace = subprocess.Popen(["strace", "-c", "-f", "-p", str(pid), "-o", trace_file],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)  # attached
        ticks0, ns0, status0 = proc_figures(pid)
        time.sleep(seconds)
        ticks1, ns1, status1 = proc_figures(pid)
        strace.send_signal(signal.SIGINT)
        strace.wait(30)
        # "% time seconds usecs/call calls [errors] syscall" rows, then "total".
        calls, names = 0, []
        with open(trace_file) as trace:
            for line in trace:
                parts = line.split()
                if len(parts) >= 5 and parts[0][0].isdigit():
                    if parts[-1] == "total":
                        calls = int(parts[3])
                    else:
                        names.append(f"{parts[-1]} {parts[3]}")
        shutil.rmtree(trace_directory, ignore_errors=True)
        calls = f"{calls}" + (f" ({', '.join(names)})" if names else "")
        tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
        lines = len(session.lines) - (3 + windows if args.hold_all else 4)
    print(f"| {windows:,}{' held' if args.hold_all else ''} | {seconds} s | {(ns1 - ns0) / 1e6:.3f} ms | {(ticks1 - ticks0) * tick_ms:.0f} ms "
          f"| {status1['voluntary_ctxt_switches'] - status0['voluntary_ctxt_switches']} "
          f"| {status1['nonvoluntary_ctxt_switches'] - status0['nonvoluntary_ctxt_switches']} | {calls} | {lines} |")


def scale(args):
    """Every desktop at once, bursts taken in turn, so that the load of a
    shared machine falls on all of them alike."""
    import contextlib
    desktops = (100, 1000, 5000)
    # (desktop, changes): 1,000 changes round robin over the other windows;
    # and one change of each of 99 windows, which nothing can fold together.
    cases = [(100, 1000), (1000, 1000), (5000, 1000), (100, 99), (5000, 99)]
    repeats = 9
    with contextlib.ExitStack() as stack:
        sessions = {windows: stack.enter_context(Session(args, windows)) for windows in desktops}
        for session in sessions.values():
            session.await_lines(4, 120)
        times = {case: [] for case in cases}
        servers = {case: [] for case in cases}
        for _ in range(repeats):
            for case in cases:
                windows, changes = case
                session = sessions[windows]
                time.sleep(0.5)  # the held window's set-backs are never rate-limited here
                answer = session.client.send(f"burst {changes} {session.held} {HELD}", 60).split()
                if answer[0] != "burst" or answer[1] == "timeout":
                    raise RuntimeError(f"the test client answered {answer!r}")
                times[case].append(int(answer[1]))
                servers[case].append(int(answer[2]))
    rates = {case: (case[1] + 1) / (statistics.median(times[case]) / 1e6) for case in cases}
    for case in cases:
        windows, changes = case
        base = rates[(5000, changes)]
        print(f"| {windows:,} | {changes:,} over {min(changes, windows - 1):,} windows "
              f"| {ms(statistics.median(times[case]))} | {ms(statistics.median(servers[case]))} "
              f"| {rates[case]:,.0f} | {rates[case] / base:.2f} |")


def burst(args):
    """1,000 title changes over 1,000 windows no rule cares about, the held
    window's among them (after the first half), 20 times: how soon after its
    change the held title is back; and the client's own time for its 1,001
    changes (until the server has taken them) with no watcher, with the least
    watcher there is (a client that reads the held window's title at each
    change of it, bench's --watch-one), and with quelvane."""
    windows = args.windows or 1001
    changes = 1000
    bursts = 20

    def run(session, wait):
        made, back = [], []
        for _ in range(bursts):
            time.sleep(0.3)
            answer = session.client.send(f"burstaround {changes} {session.held} {HELD} {1 if wait else 0}", 60).split()
            if answer[0] != "burstaround" or answer[2] == "timeout":
                raise RuntimeError(f"the test client answered {answer!r}")
            made.append(int(answer[1]))
            if wait:
                back.append(int(answer[2]))
        return made, back

    with Session(args, windows, keeper=False) as session:
        alone, _ = run(session, False)
        watcher = LineChild([args.client, "--watch-one", session.held], session.env)
        session.children.append(watcher)
        if watcher.read_line() != "ready":
            raise RuntimeError("the watching client did not start")
        watched, _ = run(session, False)
        watcher.stop()
        # Its application's title back, for the rule to take it.
        if session.client.send(f"title {session.held} {HELD_APP}") != "ok":
            raise RuntimeError("the test client did not retitle the held window")
        session.start_keeper(args)
        session.await_lines(4, 120)
        kept, back = run(session, True)
    print(f"| held title back during the burst, from its change ({bursts} bursts, {windows:,} windows) "
          f"| p50 {ms(percentile(back, 0.5))} | p99 {ms(percentile(back, 0.99))} | max {ms(max(back))} |")
    print(f"| the client's own {changes + 1:,} changes (median of {bursts}) | no watcher {ms(statistics.median(alone))} "
          f"| the least watcher {ms(statistics.median(watched))} | quelvane {ms(statistics.median(kept))} |")


def memory(args):
    for windows in (100, 5000):
        with Session(args, windows) as session:
            session.await_lines(4, 120)
            # One burst over the whole desktop, so that every window has been read again.
            session.client.send(f"burst {min(windows - 1, 5000)} {session.held} {HELD}", 60)
            time.sleep(0.5)
            _, _, status = proc_figures(session.quelvane.pid)
        print(f"| {windows:,} | {status['VmRSS'] / 1024:.1f} MiB | {status['VmHWM'] / 1024:.1f} MiB |")


def flood(args):
    seconds = args.seconds or 10
    rounds = int(seconds * 4)  # a reset every 200-300 ms
    with Session(args, args.windows or 1) as session:
        session.await_lines(4)
        time.sleep(0.5)
        _, _, before = proc_figures(session.quelvane.pid)
        churn = LineChild([args.client, "--churn"], session.env)
        session.children.append(churn)
        if churn.read_line() != "ready":
            raise RuntimeError("the churning client did not start")
        answer = session.client.send(f"react {session.held} {HELD} {rounds} 200 300", seconds * 10 + 60)
        _, _, during = proc_figures(session.quelvane.pid)
        churn.stop()
        values, lost = timings(answer, "react")
    worst = ms(max(values)) if values else "-"
    middle = ms(percentile(values, 0.5)) if values else "-"
    print(f"| {seconds} s | {before['VmHWM'] / 1024:.1f} MiB | {during['VmRSS'] / 1024:.1f} MiB "
          f"| {during['VmHWM'] / 1024:.1f} MiB | {rounds} | {middle} | {worst} | {lost} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("benchmark", choices=["reaction", "appear", "idle", "scale", "burst", "memory", "flood"])
    parser.add_argument("--quelvane", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--windows", type=int, default=0)
    parser.add_argument("--seconds", type=int, default=0)
    parser.add_argument("--hold-all", action="store_true")
    args = parser.parse_args()
    globals()[args.benchmark](args)


if __name__ == "__main__":
    main()
