#!/usr/bin/python3
"""Runs the shared compare-renders.py tool once for each line read, in one process, so that a
test comparing many folders pays for the interpreter and its imports once, and for reading a
reference picture once when consecutive requests compare the same folder with several outputs.

Usage: compare-batch.py TOOL
Each line on stdin holds the tool's arguments separated by tabs. For each, the tool's output
follows on stdout, then a line holding only "== compare-batch done". A fault of the tool (a bad
argument, an exception) is printed as its output would be, and the next line is served.
"""
import contextlib
import importlib.util
import io
import os
import sys
import traceback

DONE = "== compare-batch done"


def keep_loads(tool, budget=256 << 20):
    """Makes the tool's load() keep the pictures read for one request for the next, up to `budget`
    bytes: a test that compares one reference folder with several outputs reads each reference
    once. A picture is known by its path, size and modification time, so a file written again is
    read again; what the next request does not read is let go."""
    load = tool.load
    kept, used = {}, {}

    def cached(path):
        st = os.stat(path)
        key = (os.path.realpath(path), st.st_ino, st.st_size, st.st_mtime_ns)
        picture = kept[key] if key in kept else load(path)
        if key not in used and sum(p.nbytes for p in used.values()) + picture.nbytes <= budget:
            used[key] = picture
        return picture

    def next_request():
        kept.clear()
        kept.update(used)
        used.clear()

    tool.load = cached
    return next_request


def main():
    found = importlib.util.spec_from_file_location("compare_renders", sys.argv[1])
    tool = importlib.util.module_from_spec(found)
    found.loader.exec_module(tool)
    next_request = keep_loads(tool)
    for line in sys.stdin:
        next_request()
        args = line.rstrip("\n").split("\t")
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            sys.argv = [sys.argv[0]] + args
            try:
                tool.main()
            except SystemExit:
                pass
            except Exception:
                traceback.print_exc()
        text = out.getvalue()
        sys.stdout.write(text if text.endswith("\n") or not text else text + "\n")
        sys.stdout.write(DONE + "\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
