#!/usr/bin/env python3
"""Lists the virtual member functions a class declares that no class of the tree overrides.

    scripts/virtual-overrides.py --header pageview/docpagebase.h --class DocPageBase [--fail]

A virtual is the class's own when its declaration says `virtual` and neither `override` nor
`final` (an override of a base's virtual is the base's concern). The classes derived from the
class, directly or through others, are found in every header and source of the tree (tests
too: a test's fake overrides count); a name one of them declares again counts as overridden.
With --fail the script exits with 1 when it lists any.
"""

import argparse
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
face = __import__("public-face")

SKIP = {"build", ".git", "third_party", "node_modules"}


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith("build")]
        for f in files:
            if f.endswith((".h", ".hpp", ".cpp", ".cc")):
                yield os.path.join(folder, f)


CLASS = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?:\s*([^{;]*)\{")


def bodies(text, name):
    """Every body of a class of that name in the text (a name may be used in several tests)."""
    for m in re.finditer(r"\b(?:class|struct)\s+(?:\w+\s+)?%s\s*(?:final\s*)?(?::[^{;]*)?\{" % re.escape(name), text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        yield text.count("\n", 0, m.end()) + 1, text[m.end():i - 1]


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("--class", dest="cls", required=True)
    ap.add_argument("--root", default=".")
    ap.add_argument("--fail", action="store_true")
    args = ap.parse_args()

    text = face.strip_comments(open(os.path.join(args.root, args.header), encoding="utf-8").read())
    start, body = face.class_body(text, args.cls)
    first_line = text.count("\n", 0, start) + 1
    own = []
    for line, access, stmt in face.statements(body, first_line):
        s = " ".join(stmt.split())
        name = face.function_name(stmt, args.cls)
        if not name or not re.match(r"(\w+\s+)*virtual\b", s):
            continue
        tail = s.rsplit(")", 1)[-1]
        if re.search(r"\b(override|final)\b", tail):
            continue
        own.append((line, name))

    # Classes and their bases across the tree.
    texts = {}
    bases = {}
    for path in sources(args.root):
        try:
            t = face.strip_comments(open(path, encoding="utf-8", errors="replace").read())
        except OSError:
            continue
        texts[path] = t
        for m in CLASS.finditer(t):
            names = set(re.findall(r"([A-Za-z_]\w*)\s*(?:<[^>]*>)?\s*(?:,|$)", m.group(2).strip()))
            bases.setdefault(m.group(1), set()).update(names)
    derived = set()
    frontier = {args.cls}
    while frontier:
        frontier = {c for c, b in bases.items() if b & frontier and c not in derived and c != args.cls}
        derived |= frontier

    overridden = set()
    for path, t in texts.items():
        for cls in derived:
            if cls not in t:
                continue
            for line, b in bodies(t, cls):
                for _, _, stmt in face.statements(b, line):
                    name = face.function_name(stmt, cls)
                    if name:
                        overridden.add(name)

    left = [(line, name) for line, name in own if name not in overridden]
    print("%s: %d virtual functions of its own (%d names), %d derived classes; %d overridden nowhere%s" %
          (args.cls, len(own), len({n for _, n in own}), len(derived), len(left), ":" if left else ""))
    for line, name in left:
        print("  %s:%d  %s" % (args.header, line, name))
    if args.fail and left:
        sys.exit(1)


if __name__ == "__main__":
    main()
