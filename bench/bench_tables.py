#!/usr/bin/env python3
"""Turns benchmark output into the figures and Markdown rows of bench.sh (the
text around them is in bench/sections.md).

usage: bench_tables.py catalogue GOOGLE-BENCHMARK-JSON
       bench_tables.py ini-reader GOOGLE-BENCHMARK-JSON
       bench_tables.py patterns GOOGLE-BENCHMARK-JSON
       bench_tables.py wildcard GOOGLE-BENCHMARK-JSON
       bench_tables.py regex GOOGLE-BENCHMARK-JSON [CALLGRIND-OUT CALLGRIND-RUN-JSON]
       bench_tables.py watch-every GOOGLE-BENCHMARK-JSON
       bench_tables.py rename-rewrite GOOGLE-BENCHMARK-JSON
       bench_tables.py median HYPERFINE-JSON
       bench_tables.py round-trips PLAIN-SECONDS DELAYED-SECONDS DELAY-MS
       bench_tables.py x11-list-row JSON-PREFIX WINDOWS LISTED QUELVANE-TRIPS WMCTRL-TRIPS FLOOR-TRIPS
       bench_tables.py performance-doc RESULTS-DIRECTORY DOC
                       (each block of DOC between "<!-- results NAME -->" and
                       "<!-- end results -->" replaced by RESULTS-DIRECTORY/NAME.md,
                       its heading one level down; a block with no results, or
                       whose benchmark failed, is kept)
"""
import json
import sys


def catalogue(path):
    runs = json.load(open(path))["benchmarks"]
    medians = {int(r["run_name"].split("/")[1]): r["ns_per_window"] for r in runs
               if r.get("aggregate_name") == "median"}
    for windows in sorted(medians):
        print(f"| {windows:,} | {medians[windows] * 1e9:.0f} ns | {medians[windows] / medians[1000]:.2f} |")


def watch_every(path):
    runs = json.load(open(path))["benchmarks"]
    medians = {int(r["run_name"].split("/")[1]): r["ns_per_event"] for r in runs
               if r.get("aggregate_name") == "median"}
    for held in sorted(medians):
        print(f"| {held:,} | {medians[held] * 1e6:.1f} us | {medians[held] / medians[min(medians)]:.2f} |")


def rename_rewrite(path):
    runs = json.load(open(path))["benchmarks"]
    median = next(r for r in runs if r.get("aggregate_name") == "median")
    changed = sum(r["rounds_with_bytes_changed_outside"] for r in runs if r.get("run_type") == "iteration")
    print(f"| {median['sections']:.0f} sections, {median['file_bytes'] / 1024:.0f} KiB | {median['real_time']:.2f} ms "
          f"| {changed:.0f} |")


def ini_reader(path):
    runs = json.load(open(path))["benchmarks"]
    for r in runs:
        print(f"| {r['label']} | {r['bytes_per_second'] / 2**20:.1f} | {r['peak_heap_per_file_byte']:.1f} |")


def patterns(path):
    for r in json.load(open(path))["benchmarks"]:
        print(f"| {r['label']} | {r['rules_compiled']:.0f} of 300 | {r['real_time'] / 1000:.2f} s "
              f"| {r['peak_heap_MiB']:.0f} MiB | {r['peak_rss_MiB']:.0f} MiB |")


def regex(path, callgrind=None, callgrind_json=None):
    runs = [r for r in json.load(open(path))["benchmarks"] if r.get("aggregate_name") == "median"]
    time = {r["run_name"]: r["cpu_time"] for r in runs}  # CPU time, in each benchmark's own unit
    wildcard, regex, exact = time["ruleRun/0"], time["ruleRun/1"], time["ruleRun/4"]
    print(f"| rule run, 1,000 windows, 20 rules | wildcard {wildcard:.0f} us | regex {regex:.0f} us "
          f"| regex / wildcard {regex / wildcard:.2f} |")
    print(f"| the same as exact texts (match=exact, the default) | exact {exact:.0f} us | "
          f"wildcard / exact {wildcard / exact:.2f} | regex / exact {regex / exact:.2f} |")
    excluded_wildcard, excluded_regex = time["ruleRun/2"], time["ruleRun/3"]
    print(f"| the same, an exclusion (notexe) each | wildcard {excluded_wildcard:.0f} us "
          f"| regex {excluded_regex:.0f} us | ratio to without: wildcard {excluded_wildcard / wildcard:.2f}, "
          f"regex {excluded_regex / regex:.2f} |")
    short, longest = time["pathologicalPattern/1024"], time["pathologicalPattern/32767"]
    print(f"| (x+x+)+y on command lines of 1 KiB and 32,767 units | {short:.1f} us | {longest:.1f} us "
          f"| ratio {longest / short:.1f} for {32767 / 1024:.1f}x the text |")
    rules = next(r for r in runs if r["run_name"] == "commandLineRules")
    line = (f"| two cmdline regex rules, 1,000 windows of 100 processes, 8 KB command lines "
            f"| {rules['cpu_time']:.1f} ms a run "
            f"| {rules['utf8_conversions_per_process_per_run']:.2f} UTF-8 conversions per process per run |")
    if callgrind:
        # Instructions of the rule runs alone (callgrind collecting inside processRuleFile).
        total = next(int(l.split()[1]) for l in open(callgrind) if l.startswith("summary:"))
        iterations = json.load(open(callgrind_json))["benchmarks"][0]["iterations"]
        line += f" {total / iterations / 1e6:.0f} M instructions a rule run (callgrind) |"
    else:
        line += " |"
    print(line)
    reads = next(r for r in runs if r["run_name"] == "commandLineReads")["reads_per_process_per_run"]
    print(f"| a cmdline rule over 1,000 windows of 100 processes | {reads:.2f} command-line reads per process per run | | |")


def wildcard(path):
    runs = [r for r in json.load(open(path))["benchmarks"] if r.get("aggregate_name") == "median"]
    time = {r["run_name"]: r["cpu_time"] for r in runs}  # nanoseconds
    stars = {int(name.split("/")[1]): t for name, t in time.items() if name.startswith("manyStarsAgainstAllA/")}
    runs_with_any = {int(name.split("/")[1]): t for name, t in time.items() if name.startswith("longSegmentWithAnyOne/")}
    for length in sorted(stars):
        row = f"| {length:,} | {stars[length]:,.0f} ns | {stars[length] / length:.1f} ns |"
        if length in runs_with_any:
            row += f" {runs_with_any[length]:,.0f} ns | {runs_with_any[length] / length:.1f} ns |"
        else:
            row += " | |"
        print(row)


def median(path):
    print(json.load(open(path))["results"][0]["median"])


def round_trips(plain, delayed, delay_ms):
    print(round((float(delayed) - float(plain)) / (float(delay_ms) / 1000.0)))


def x11_list_row(prefix, windows, listed, rq, rr, rf, rw):
    # Two passes in opposite orders: each command's better median. The rule
    # run is the copy of quelvane beside an empty rule file (no /LIST).
    results = {}
    for name in ("a", "b"):
        for r in json.load(open(f"{prefix}-{name}.json"))["results"]:
            words = r["command"].split()
            command = words[0].split("/")[-1] + ("-list" if words[1:] == ["/LIST"] else "")
            results[command] = min(results.get(command, float("inf")), r["median"])
    q, r, f = results["quelvane-list"], results["quelvane"], results["x11_floor"]
    w = results.get("wmctrl")
    wmctrl = f"{w*1000:.1f} ms, {rw}" if w is not None else "(lists 1,024 at most)"
    print(f"| {int(windows):,} ({listed} listed) | {q*1000:.1f} ms, {rq} | {r*1000:.1f} ms, {rr} | {r/q:.2f} "
          f"| {f*1000:.1f} ms, {rf} | {q/f:.2f} | {wmctrl} |")


def performance_doc(directory, doc):
    import os
    import re
    text = open(doc).read()

    def block(match):
        name = match.group(1)
        path = os.path.join(directory, f"{name}.md")
        if not os.path.exists(path) or os.path.getsize(path) == 0 or \
                os.path.exists(os.path.join(directory, f"{name}.failed")):
            print(f"no results for {name}: its block is kept", file=sys.stderr)
            return match.group(0)
        results = re.sub(r"^###", "####", open(path).read().strip(), flags=re.M)
        return f"<!-- results {name} -->\n{results}\n<!-- end results -->"

    text = re.sub(r"<!-- results (\S+) -->\n.*?<!-- end results -->", block, text, flags=re.S)
    open(doc, "w").write(text)


if __name__ == "__main__":
    commands = {"catalogue": catalogue, "ini-reader": ini_reader, "patterns": patterns, "regex": regex, "wildcard": wildcard, "watch-every": watch_every, "rename-rewrite": rename_rewrite, "median": median, "round-trips": round_trips, "x11-list-row": x11_list_row,
                "performance-doc": performance_doc}
    commands[sys.argv[1]](*sys.argv[2:])
