#!/usr/bin/env python3
"""Fails when a source folder includes a project header from outside the folders it may use, and
lists each such include. Header-only includes escape the link check of the configuration: a
folder below the model must not name the model's, the document's or a view's headers either.

check_includes.py SOURCE_ROOT FOLDER ALLOWED...

An allowed entry is a top-level folder (engine) or app_core, the headers of the application's
widget-free core as app/CMakeLists.txt lists them."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def app_core_headers(root):
    text = open(os.path.join(root, "app", "CMakeLists.txt"), encoding="utf-8").read()
    block = re.search(r"set\(app_core_files(.*?)\)", text, re.S)
    if not block:
        sys.exit("app/CMakeLists.txt names no app_core_files")
    return {"app/" + name for name in block.group(1).split() if name.endswith(".h")}


def main():
    root, folder, allowed = sys.argv[1], sys.argv[2], sys.argv[3:]
    headers = app_core_headers(root) if "app_core" in allowed else set()
    folders = {a for a in allowed if a != "app_core"} | {folder}
    problems = []
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                target = m.group(1)
                top = target.split("/", 1)[0]
                if not os.path.isdir(os.path.join(root, top)):
                    continue
                if top in folders or target in headers:
                    continue
                problems.append(f"{os.path.relpath(path, root)}:{number}: {target}")
    for p in problems:
        print(p)
    print(f"{folder}: {len(problems)} includes from outside " + ", ".join(sorted(allowed)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
