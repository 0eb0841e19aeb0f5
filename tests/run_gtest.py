#!/usr/bin/env python3
"""Runs the tests of one GoogleTest program (or of one shard of it) as one ctest entry, and keeps its output short.

Starting a sanitized test program costs a good part of a second, so ctest starts each program once, or once per
shard, rather than once per test (tests/ctest_entries.cmake makes the entries). The program's own output is read
test by test: a test that passes leaves one line in the times file and nothing on the screen; a test that fails
is shown whole, under its name; and when the program dies inside a test (a sanitizer's report, a crash) or a test
runs past --test-timeout, the output says which test it was in. GoogleTest's --gtest_brief would hide the name of a
test that never finished, so the program runs with its full output and this script does the shortening.

    run_gtest.py --entry NAME [--times-dir DIR] [--test-timeout S] [--slow-ms MS] -- PROGRAM [ARGUMENTS...]
        runs PROGRAM; exits 0 when every test passed and the program ended well, 1 otherwise.
        The times of the tests (milliseconds, one `name<TAB>ms` a line) go to DIR/NAME.tsv; a test of the quick
        tier that took --slow-ms or more is named in a note (tests/slow_tests.txt is where it belongs).
    run_gtest.py --list OUT -- PROGRAM
        writes the full names of PROGRAM's tests to OUT, one a line (run after each build of the program).
    run_gtest.py --stale LIST [NAME...]
        the check of tests/slow_tests.txt: fails naming each NAME (a listed test that no program declares).
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
DONE = re.compile(r"^\[ {7}OK \] (\S+) \((\d+) ms\)$")
FAILED = re.compile(r"^\[  FAILED  \] (\S+)(?:, where .*)? \((\d+) ms\)$")
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \((\d+) ms\)$")


def list_tests(out_path, program):
    """Writes the full test names that `program --gtest_list_tests` gives: `Suite.` heads its names, which are
    indented; a parameterised name carries a comment after `#`."""
    listing = subprocess.run([program, "--gtest_list_tests"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=120, check=False)
    if listing.returncode != 0:
        sys.stdout.write(listing.stdout)
        print(f"run_gtest: {program} --gtest_list_tests failed (exit code {listing.returncode})", file=sys.stderr)
        return 1
    names, suite = [], None
    for line in listing.stdout.splitlines():
        text = line.split("#", 1)[0].rstrip()
        if not text:
            continue
        if not line.startswith(" "):
            suite = text
        elif suite is not None:
            names.append(suite + text.strip())
    partial = out_path + ".part"
    with open(partial, "w", encoding="utf-8") as out:
        out.writelines(name + "\n" for name in names)
    os.replace(partial, out_path)
    return 0


def stale(list_path, names):
    if not names:
        print(f"every test named in {list_path} is declared by a test program")
        return 0
    for name in names:
        print(f"{list_path}: {name}: no test program declares this test (renamed or removed?); "
              "take it out of the list or write its new name")
    return 1


class Reader:
    """Follows the program's output line by line: which test is running, what it printed, what it took."""

    def __init__(self):
        self.current = None  # the name of the running test
        self.block = []  # the lines since its [ RUN ]
        self.outside = []  # lines printed outside any test (set-up, the closing summary, a report at exit)
        self.times = []  # (name, ms) of every finished test
        self.failed = []  # (name, its lines) of every failed test
        self.skipped = []  # (name, its lines) of every skipped test: a skip says why
        self.started = time.monotonic()  # when the running test started
        self.lock = threading.Lock()

    def line(self, text):
        with self.lock:
            run = RUN.match(text)
            if run:
                self.current, self.block, self.started = run.group(1), [text], time.monotonic()
                return
            if self.current is None:
                self.outside.append(text)
                return
            self.block.append(text)
            for pattern in (DONE, FAILED, SKIPPED):
                end = pattern.match(text)
                if end and end.group(1) == self.current:
                    self.times.append((self.current, int(end.group(2))))
                    if pattern is FAILED:
                        self.failed.append((self.current, self.block))
                    if pattern is SKIPPED:
                        self.skipped.append((self.current, self.block))
                    self.current, self.block = None, []
                    return


def run(args, command):
    reader = Reader()
    program = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                               text=True, errors="replace", bufsize=1)
    timed_out = []

    def watch():
        # The program and whatever it started (a virtual X server, the demo program) are stopped together.
        while program.poll() is None:
            time.sleep(1)
            with reader.lock:
                if reader.current is not None and time.monotonic() - reader.started > args.test_timeout:
                    timed_out.append(reader.current)
                    try:
                        os.killpg(program.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    return

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    for text in program.stdout:
        reader.line(text.rstrip("\n"))
    code = program.wait()
    watcher.join(timeout=2)

    if args.times_dir:
        os.makedirs(args.times_dir, exist_ok=True)
        with open(os.path.join(args.times_dir, args.entry + ".tsv"), "w", encoding="utf-8") as out:
            out.writelines(f"{name}\t{ms}\n" for name, ms in reader.times)

    for name, block in reader.skipped:
        print(f"---- {name} skipped:")
        print("\n".join(block))
    for name, block in reader.failed:
        print(f"---- {name} failed:")
        print("\n".join(block))
    unfinished = reader.current
    if unfinished is not None:
        if timed_out:
            print(f"---- {unfinished} ran past {args.test_timeout:g} s and was stopped:")
        else:
            print(f"---- the program ended inside {unfinished} (exit code {code}):")
        print("\n".join(reader.block))
    ok = code == 0 and not reader.failed and unfinished is None
    if not ok:
        # Set-up failures, GoogleTest's summary and reports made at exit (leaks) are outside any test.
        print("---- the program's output outside its tests:")
        print("\n".join(reader.outside))
    if args.slow_ms:
        for name, ms in reader.times:
            if ms >= args.slow_ms:
                print(f"note: {name} took {ms / 1000:.1f} s: tests of {args.slow_ms / 1000:g} s or more belong in "
                      "tests/slow_tests.txt")
    failed_names = [name for name, _ in reader.failed] + ([unfinished] if unfinished else [])
    if failed_names:
        print(f"{args.entry}: {len(failed_names)} of {len(reader.times) + (unfinished is not None)} tests failed: "
              + " ".join(failed_names))
    elif not ok:
        print(f"{args.entry}: the program failed (exit code {code}) after {len(reader.times)} tests passed")
    elif not reader.times:
        print(f"{args.entry}: no test ran")
        ok = False
    else:
        skipped = f" ({len(reader.skipped)} of them skipped, saying why above)" if reader.skipped else ""
        print(f"{args.entry}: {len(reader.times)} tests passed{skipped}")
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--entry", help="the ctest entry's name (names the times file)")
    parser.add_argument("--times-dir")
    parser.add_argument("--test-timeout", type=float, default=120.0)
    parser.add_argument("--slow-ms", type=int, default=0)
    parser.add_argument("--list", metavar="OUT")
    parser.add_argument("--stale", metavar="LIST")
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()
    if args.stale:
        return stale(args.stale, args.command)
    if not args.command:
        parser.error("no program given")
    if args.list:
        return list_tests(args.list, args.command[0])
    if not args.entry:
        parser.error("--entry is required")
    return run(args, args.command)


if __name__ == "__main__":
    sys.exit(main())
