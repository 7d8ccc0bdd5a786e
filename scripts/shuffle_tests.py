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
"""
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import time


def binaries(build):
    """(program, working folder, environment) of each GoogleTest binary CTest knows."""
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    found = {}
    counts = {}
    for test in json.loads(shown.stdout).get("tests", []):
        command = test.get("command") or []
        if len(command) < 2 or not any(a.startswith("--gtest_filter=") for a in command[1:]):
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
    return found, counts


def run(program, shard, shards, cwd, env, seed):
    full = dict(os.environ)
    full.update(env)
    if shards > 1:
        full.update({"GTEST_TOTAL_SHARDS": str(shards), "GTEST_SHARD_INDEX": str(shard)})
    start = time.monotonic()
    with subprocess.Popen([program, "--gtest_shuffle", "--gtest_random_seed=%d" % seed], cwd=cwd, env=full,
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
    found, counts = binaries(build)
    print("Shuffled run of %d test binaries, seed %d (CYC_SHUFFLE_SEED), %d at a time" % (len(found), seed, jobs),
          flush=True)
    failed = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = []
        for program, (cwd, env) in sorted(found.items()):
            shards = max(1, math.ceil(counts[program] / 20))
            for shard in range(shards):
                runs.append(pool.submit(run, program, shard, shards, cwd, env, seed))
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
