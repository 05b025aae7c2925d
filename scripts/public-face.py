#!/usr/bin/env python3
"""Counts the public member functions a class declares in its header and lists those outside a
given face.

    scripts/public-face.py [--header document/qpdfdocument.h] [--class QPDFDocument] [FACE ...]

A FACE is any text file; every `Class::Name` it mentions is a name of the face. Without faces the
script only counts. Public slots count as public functions, signals apart (the list leaves them
out); the constructors and the destructor count too. Friends, aliases and nested types do not.
Each declaration counts once (overloads count apart); the list outside the face gives each name
once, with its line.
"""

import argparse
import re
import signal
import sys


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    # Macros that end no statement of their own; their lines stay, so that lines keep their numbers.
    return re.sub(r"^[ \t]*Q_(OBJECT|GADGET)[ \t]*$", "", text, flags=re.M)


def class_body(text, name):
    m = re.search(r"\bclass\s+%s\b[^;{]*\{" % re.escape(name), text)
    if not m:
        sys.exit("no class %s in the header" % name)
    start = m.end()
    depth = 1
    i = start
    while depth and i < len(text):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return start, text[start:i - 1]


ACCESS = re.compile(r"^\s*(public|protected|private)(\s+(slots|Q_SLOTS))?\s*:|^\s*(signals|Q_SIGNALS)\s*:")


def statements(body, offset_line):
    """Yields (line, access, text) for each top-level statement of the class body."""
    access = "private"
    depth = 0
    current = ""
    start_line = None
    line = offset_line
    for raw in body.split("\n"):
        if depth == 0 and not current.strip():
            m = ACCESS.match(raw)
            if m:
                access = "signal" if m.group(4) else m.group(1)
                raw = raw[m.end():]
        for ch in raw:
            if depth == 0 and not current.strip() and not ch.isspace():
                start_line = line
            if ch == "{":
                if depth == 0:
                    current += "{"
                depth += 1
                continue
            if ch == "}":
                depth -= 1
                if depth == 0:
                    # A function body ends the statement unless an initialiser follows.
                    if re.search(r"\)[^()]*\{$", current.rstrip()):
                        yield start_line, access, current
                        current = ""
                continue
            if depth:
                continue
            if ch == ";":
                yield start_line, access, current
                current = ""
                continue
            current += ch
        current += " "
        line += 1


def function_name(stmt, cls):
    s = " ".join(stmt.split())
    if not s or "(" not in s:
        return None
    if re.match(r"(friend|using|typedef|enum|struct|class|Q_[A-Z_]+)\b", s):
        return None
    head = s.split("(", 1)[0]
    if "=" in head:
        return None  # a member with an initialiser
    m = re.search(r"(operator\s*\S+|~?[A-Za-z_]\w*)\s*$", head)
    if not m:
        return None
    return m.group(1)


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", default="document/qpdfdocument.h")
    ap.add_argument("--class", dest="cls", default="QPDFDocument")
    ap.add_argument("faces", nargs="*")
    args = ap.parse_args()
    text = strip_comments(open(args.header, encoding="utf-8").read())
    start, body = class_body(text, args.cls)
    first_line = text.count("\n", 0, start) + 1
    public = []
    signals = []
    for line, access, stmt in statements(body, first_line):
        name = function_name(stmt, args.cls)
        if name and access == "public":
            public.append((line, name))
        elif name and access == "signal":
            signals.append((line, name))
    print("%s: %d public member functions (%d names), and %d signals" %
          (args.cls, len(public), len({n for _, n in public}), len(signals)))
    if not args.faces:
        return
    face = set()
    for path in args.faces:
        face |= set(re.findall(r"\b%s::(~?[A-Za-z_]\w*)" % re.escape(args.cls), open(path, encoding="utf-8").read()))
    seen = set()
    outside = []
    for line, name in public:
        if name not in face and name not in seen:
            seen.add(name)
            outside.append((line, name))
    print("%d names of the face; %d public names outside it:" % (len(face), len(outside)))
    for line, name in outside:
        print("  %s:%d  %s" % (args.header, line, name))


if __name__ == "__main__":
    main()
