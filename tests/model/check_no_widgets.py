#!/usr/bin/env python3
"""Fails when one of the given binaries loads Qt's widget library, directly or through the
libraries it needs, and prints the chain of libraries that brings it in."""
import os
import subprocess
import sys

WIDGETS = "libQt5Widgets.so"


def resolved(path):
    """The libraries the loader finds for path: name -> file."""
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split("=>")
        if len(parts) == 2 and parts[1].split():
            found[parts[0].strip()] = parts[1].split()[0]
    return found


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return [l.split("[")[1].rstrip("]") for l in out.splitlines() if "(NEEDED)" in l]


def chain(path, files, seen):
    """The list of library names from path down to the widget library, or None."""
    for name in needed(path):
        if name.startswith(WIDGETS):
            return [name]
        if name in seen or name not in files:
            continue
        seen.add(name)
        below = chain(files[name], files, seen)
        if below:
            return [name] + below
    return None


def main():
    failed = False
    for path in sys.argv[1:]:
        files = resolved(path)
        if any(name.startswith(WIDGETS) for name in files):
            route = chain(path, files, set()) or [WIDGETS]
            print(f"{os.path.basename(path)} loads the widget library: " + " -> ".join(route))
            failed = True
        else:
            print(f"{os.path.basename(path)}: no widget library")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
