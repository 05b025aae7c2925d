#!/usr/bin/env python3
"""Checks that the batched libraries of a test build compile as one batch each.

The test builds compile each library's sources in batches (cmake/PardeelTargets.cmake,
PARDEEL_UNITY), so the file-local names of one library's sources (static functions, anonymous
namespaces, `using namespace` at file scope) must not clash. Which sources share a batch shifts as
files are added; this script compiles all of a library's batched sources as a single unit, with
the compiler's syntax check only, so a clash shows whatever the batches are today.

Usage: scripts/unity-check.py [BUILD_DIR] [LIBRARY ...]   (default: build, every batched library)
Exits non-zero when a library fails; prints each library's errors.
"""
import concurrent.futures
import glob
import json
import os
import re
import shlex
import subprocess
import sys


def whole_command(entry, batch, unit):
    """The batch's compile command, turned into a syntax check of `unit`."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD") or a == batch:
            continue
        else:
            out.append(a)
    return out + ["-fsyntax-only", "-fmax-errors=0", unit]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    only = set(sys.argv[2:])
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {e["file"]: e for e in json.load(f)}
    jobs = []
    for unity_dir in sorted(glob.glob(os.path.join(build, "**", "*_unity"), recursive=True)):
        library = os.path.basename(unity_dir)[: -len("_unity")]
        if only and library not in only:
            continue
        for suffix in ("cpp", "c"):
            batches = sorted(b for b in glob.glob(os.path.join(unity_dir, "batch_*." + suffix))
                             if b in commands)
            if not batches:
                continue
            lines = []
            for b in batches:
                with open(b) as f:
                    lines += [line for line in f if line.startswith("#include")]
            # Beside the batches, so the sources' relative paths hold.
            unit = os.path.join(unity_dir, "whole-check." + suffix)
            with open(unit, "w") as f:
                f.writelines(lines)
            entry = commands[batches[0]]
            jobs.append((library, unit, whole_command(entry, batches[0], unit), entry["directory"]))
    if not jobs:
        sys.exit("no batched libraries in %s (configure it with -DPARDEEL_TEST_BUILD=ON)" % build)

    def run(job):
        library, unit, args, cwd = job
        result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
        os.remove(unit)
        return library, result.returncode, result.stderr

    failed = 0
    workers = min(3, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for library, status, errors in pool.map(run, jobs):
            found = [line for line in errors.splitlines() if " error: " in line]
            print("%-32s %s" % (library, "ok" if status == 0 else "%d errors" % len(found)))
            if status != 0:
                failed += 1
                for line in found or errors.splitlines()[-5:]:
                    print("    " + re.sub(r"^(\.\./)*", "", re.sub(r"^.*_unity/", "", line)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
