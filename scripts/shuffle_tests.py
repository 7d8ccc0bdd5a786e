#!/usr/bin/env python3
"""Runs every GoogleTest binary of a build once, whole, with its tests in a
shuffled order, to catch tests that pass only after (or before) another one.

Usage: shuffle_tests.py <build dir> [jobs]

CTest runs each test in a process of its own, so state a test leaves behind
never reaches the next one there; this run puts all of a binary's tests in
one process. The seed is fixed (CYC_SHUFFLE_SEED, default 40) and printed, so
a failure is repeated with the same order by
  <binary> --gtest_shuffle --gtest_random_seed=<seed>
A binary with many tests runs as a few shards (GoogleTest's own sharding,
GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX, repeated the same way), so that the
slowest binary does not set the wall time alone.

When CTest has run the suite first (its cost file in Testing/Temporary), the
tests that took it more than SLOW_SECONDS each are left out, and said: they
run whole programs and windows in processes of their own, or emulate
thousands of frames, and are most of the suite's time; what one test leaves
in its process reaches the many short ones, which all run. CYC_SHUFFLE_ALL=1
runs every test.
"""
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import time

SLOW_SECONDS = 2.0


def slow_tests(build):
    """The names of the tests CTest's last runs took more than SLOW_SECONDS
    for (its cost file: a name, the runs, the average seconds per line)."""
    path = os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")
    slow = set()
    if os.environ.get("CYC_SHUFFLE_ALL") == "1" or not os.path.exists(path):
        return slow
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("---"):
                break  # the failed tests' list follows
            name, _, rest = line.rstrip("\n").rpartition(" ")
            name, _, runs = name.rpartition(" ")
            try:
                if int(runs) > 0 and float(rest) > SLOW_SECONDS:
                    slow.add(name)
            except ValueError:
                continue
    return slow


def binaries(build, slow):
    """(program, working folder, environment) of each GoogleTest binary CTest
    knows, how many of its tests run, and the GoogleTest names of those left
    out (in slow)."""
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    found = {}
    counts = {}
    left_out = {}
    for test in json.loads(shown.stdout).get("tests", []):
        command = test.get("command") or []
        filters = [a for a in command[1:] if a.startswith("--gtest_filter=")]
        if len(command) < 2 or not filters:
            continue
        if test.get("name") in slow:
            left_out.setdefault(command[0], []).append(filters[0].split("=", 1)[1])
            continue
        counts[command[0]] = counts.get(command[0], 0) + 1
        if command[0] in found:
            continue
        cwd, env = build, {}
        for prop in test.get("properties", []):
            if prop["name"] == "WORKING_DIRECTORY":
                cwd = prop["value"]
            elif prop["name"] == "ENVIRONMENT":
                for entry in prop["value"]:
                    key, _, value = entry.partition("=")
                    env[key] = value
        found[command[0]] = (cwd, env)
    return found, counts, left_out


def run(program, shard, shards, cwd, env, seed, left_out):
    full = dict(os.environ)
    full.update(env)
    if shards > 1:
        full.update({"GTEST_TOTAL_SHARDS": str(shards), "GTEST_SHARD_INDEX": str(shard)})
    args = [program, "--gtest_shuffle", "--gtest_random_seed=%d" % seed]
    if left_out:
        args.append("--gtest_filter=-" + ":".join(left_out))
    start = time.monotonic()
    with subprocess.Popen(args, cwd=cwd, env=full,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as p:
        try:
            out, _ = p.communicate(timeout=900)
            code = p.returncode
        except subprocess.TimeoutExpired:
            p.kill()
            out, _ = p.communicate()
            code = "timeout"
    return program, shard, shards, code, out.decode(errors="replace"), time.monotonic() - start


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else (os.cpu_count() or 2)
    seed = int(os.environ.get("CYC_SHUFFLE_SEED", "40"))
    found, counts, left_out = binaries(build, slow_tests(build))
    print("Shuffled run of %d test binaries, seed %d (CYC_SHUFFLE_SEED), %d at a time" % (len(found), seed, jobs),
          flush=True)
    skipped = sum(len(names) for names in left_out.values())
    if skipped:
        print("  left out: %d tests that took CTest more than %.0f s each (CYC_SHUFFLE_ALL=1 runs them)"
              % (skipped, SLOW_SECONDS), flush=True)
    failed = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = []
        for program, (cwd, env) in sorted(found.items()):
            shards = max(1, math.ceil(counts[program] / 20))
            for shard in range(shards):
                runs.append(pool.submit(run, program, shard, shards, cwd, env, seed, left_out.get(program, [])))
        for f in concurrent.futures.as_completed(runs):
            program, shard, shards, code, out, seconds = f.result()
            name = os.path.relpath(program, build)
            if shards > 1:
                name += " (shard %d of %d)" % (shard, shards)
            if code == 0:
                print("  passed  %-50s %6.1f s" % (name, seconds), flush=True)
                continue
            failed.append(name)
            print("  FAILED  %-50s %6.1f s (exit %s)" % (name, seconds, code), flush=True)
            lines = [l for l in out.splitlines() if "Failure" in l or "FAILED" in l or "rror" in l]
            for line in (lines or out.splitlines())[-25:]:
                print("          " + line)
    took = time.monotonic() - started
    if failed:
        print("Shuffled run: %d runs failed with seed %d (%.0f s); repeat one with GTEST_TOTAL_SHARDS and "
              "GTEST_SHARD_INDEX as shown and <binary> --gtest_shuffle --gtest_random_seed=%d"
              % (len(failed), seed, took, seed))
        return 1
    print("Shuffled run: all %d binaries passed with seed %d (%.0f s)" % (len(found), seed, took))
    return 0


if __name__ == "__main__":
    sys.exit(main())
