#!/usr/bin/env python3
"""Runs every GoogleTest binary of a build once, whole, with its tests in a
shuffled order, to catch tests that pass only after (or before) another one.

Usage: shuffle_tests.py <build dir> [jobs]

CTest runs each test in a process of its own, so state a test leaves behind
never reaches the next one there; this run puts all of a binary's tests in
one process. The seed is fixed (CYC_SHUFFLE_SEED, default 40) and printed, so
a failure is repeated with the same order by
  <binary> --gtest_shuffle --gtest_random_seed=<seed>
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import time


def binaries(build):
    """(program, working folder, environment) of each GoogleTest binary CTest knows."""
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    found = {}
    for test in json.loads(shown.stdout).get("tests", []):
        command = test.get("command") or []
        if len(command) < 2 or not any(a.startswith("--gtest_filter=") for a in command[1:]):
            continue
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
    return found


def run(program, cwd, env, seed):
    full = dict(os.environ)
    full.update(env)
    start = time.monotonic()
    try:
        done = subprocess.run([program, "--gtest_shuffle", "--gtest_random_seed=%d" % seed], cwd=cwd, env=full,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                              timeout=900)
        code, out = done.returncode, done.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout or ""
        code, out = "timeout", out.decode(errors="replace") if isinstance(out, bytes) else out
    return program, code, out, time.monotonic() - start


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else (os.cpu_count() or 2)
    seed = int(os.environ.get("CYC_SHUFFLE_SEED", "40"))
    found = binaries(build)
    print("Shuffled run of %d test binaries, seed %d (CYC_SHUFFLE_SEED), %d at a time" % (len(found), seed, jobs),
          flush=True)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = [pool.submit(run, program, cwd, env, seed) for program, (cwd, env) in sorted(found.items())]
        for f in concurrent.futures.as_completed(runs):
            program, code, out, seconds = f.result()
            name = os.path.relpath(program, build)
            if code == 0:
                print("  passed  %-40s %6.1f s" % (name, seconds), flush=True)
                continue
            failed.append(name)
            print("  FAILED  %-40s %6.1f s (exit %s)" % (name, seconds, code), flush=True)
            lines = [l for l in out.splitlines() if "Failure" in l or "FAILED" in l or "rror" in l]
            for line in (lines or out.splitlines())[-25:]:
                print("          " + line)
    if failed:
        print("Shuffled run: %d of %d binaries failed with seed %d; repeat with "
              "<binary> --gtest_shuffle --gtest_random_seed=%d" % (len(failed), len(found), seed, seed))
        return 1
    print("Shuffled run: all %d binaries passed with seed %d" % (len(found), seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
