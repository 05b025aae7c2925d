#!/usr/bin/python3
"""Runs the shared compare-renders.py tool once for each line read, in one process, so that a
test comparing many folders pays for the interpreter and its imports once.

Usage: compare-batch.py TOOL
Each line on stdin holds the tool's arguments separated by tabs. For each, the tool's output
follows on stdout, then a line holding only "== compare-batch done". A fault of the tool (a bad
argument, an exception) is printed as its output would be, and the next line is served.
"""
import contextlib
import importlib.util
import io
import sys
import traceback

DONE = "== compare-batch done"


def main():
    found = importlib.util.spec_from_file_location("compare_renders", sys.argv[1])
    tool = importlib.util.module_from_spec(found)
    found.loader.exec_module(tool)
    for line in sys.stdin:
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
