#!/usr/bin/env python3
"""The X11 end-to-end cases that run both on a bare Xvfb and under openbox,
timed against each other, and the openbox cases run again and again.

    bench/x11_twins.py twins [BUILD]       each /Bare and /Openbox case once, one
                                           at a time; a table of both times and
                                           what openbox adds
    bench/x11_twins.py repeat N [BUILD]    the /Openbox cases N times in a row, side
                                           by side as the test preset runs them;
                                           the failures of each run

BUILD is the build tree (build/native by default), configured and built.
CTest's own time of each case is used: the case's process, its Xvfb and, for
/Openbox, its openbox, from start to end.
"""
import re
import subprocess
import sys
import time

CASE_LINE = re.compile(r"Test\s+#\d+: x11_end_to_end\.(\S+)/(Bare|Openbox) \.+\s*(\*\*\*\w+|Passed)\s+([\d.]+) sec")


def ctest(build, pattern, jobs):
    command = ["ctest", "--test-dir", build, "-R", pattern, "-j", str(jobs), "--output-on-failure"]
    return subprocess.run(command, capture_output=True, text=True, check=False)


def twins(build):
    result = ctest(build, r"^x11_end_to_end\.Desktops/.*/(Bare|Openbox)$", 1)
    times = {}
    failed = []
    for name, manager, outcome, seconds in CASE_LINE.findall(result.stdout):
        times.setdefault(name, {})[manager] = float(seconds)
        if outcome != "Passed":
            failed.append(f"{name}/{manager}")
    print(f"| case | bare (s) | openbox (s) | openbox adds (s) |")
    print("| --- | ---: | ---: | ---: |")
    added = []
    for name in sorted(times):
        bare, openbox = times[name].get("Bare"), times[name].get("Openbox")
        if bare is None or openbox is None:
            continue
        added.append(openbox - bare)
        print(f"| {name.split('/', 1)[1]} | {bare:.2f} | {openbox:.2f} | {openbox - bare:+.2f} |")
    if failed:
        print(result.stdout[-6000:], file=sys.stderr)
    print(f"\n{len(added)} twins; openbox adds at most {max(added):+.2f} s, "
          f"{sum(added) / len(added):+.2f} s on average; failed: {failed or 'none'}")
    return 1 if failed else 0


def repeat(count, build):
    failures = 0
    for run in range(1, count + 1):
        began = time.monotonic()
        result = ctest(build, r"^x11_end_to_end\..*/Openbox$", 4)
        cases = CASE_LINE.findall(result.stdout)
        failed = [f"{name}/{manager}" for name, manager, outcome, _ in cases if outcome != "Passed"]
        failures += len(failed)
        print(f"run {run}: {len(cases)} cases, {len(failed)} failed in {time.monotonic() - began:.1f} s"
              + (f": {', '.join(failed)}" if failed else ""), flush=True)
        if failed:
            print(result.stdout[-4000:])
    print(f"{count} runs: {failures} failures")
    return 1 if failures else 0


def main(arguments):
    if len(arguments) >= 1 and arguments[0] == "twins":
        return twins(arguments[1] if len(arguments) > 1 else "build/native")
    if len(arguments) >= 2 and arguments[0] == "repeat":
        return repeat(int(arguments[1]), arguments[2] if len(arguments) > 2 else "build/native")
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
