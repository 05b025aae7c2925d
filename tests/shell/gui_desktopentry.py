#!/usr/bin/env python3
"""The desktop entry's command lines run as a launcher runs them, under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_desktopentry.py PARDEEL_BINARY WORK_FOLDER DESKTOP_ENTRY
The Exec line and the two actions of the entry are expanded as the freedesktop desktop-entry standard
says (%F: every file as an argument of its own, nothing through a shell) with PDF paths that hold
blanks, non-ASCII letters and a leading dash. Checked: two files open two tabs; with a copy
already running the files arrive in that copy and the second start ends; Combine Files reaches
the program's From Files dialog.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from gui_window import (Home, check, failures, keys, passes, screenshot, settle, wait_for,  # noqa: E402
                        window_id, write_text_pdf)

PROGRAM = os.path.abspath(sys.argv[1])
ENTRY = os.path.abspath(sys.argv[3])


def entry_exec(group):
    """The Exec value of a group of the entry ("Desktop Entry" or "Desktop Action NAME")."""
    current = None
    with open(ENTRY, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                current = line[1:-1]
            elif current == group and line.startswith("Exec="):
                return line[len("Exec="):]
    return None


def expand(exec_value, files):
    """Splits an Exec value into arguments (double quotes and backslash escapes as the freedesktop
    desktop-entry standard has them) and expands the field codes: %F and %U become every file, %f and %u
    the first, %% a percent sign; the deprecated and the icon codes go."""
    words, word, quoted, escaped, started = [], "", False, False, False
    for c in exec_value:
        if escaped:
            word += c
            escaped = False
        elif quoted and c == "\\":
            escaped = True
        elif c == '"':
            quoted = not quoted
            started = True
        elif c == " " and not quoted:
            if started or word:
                words.append(word)
            word, started = "", False
        else:
            word += c
    if started or word:
        words.append(word)
    args = []
    for w in words:
        if w in ("%F", "%U"):
            args.extend(files)
        elif w in ("%f", "%u"):
            args.extend(files[:1])
        elif w in ("%i", "%c", "%k", "%d", "%D", "%n", "%N", "%v", "%m"):
            continue
        else:
            args.append(w.replace("%%", "%"))
    # The launcher finds "pardeel" on PATH; here it is the program under test.
    if args and args[0] == "pardeel":
        args[0] = PROGRAM
    return args


def titled(name):
    return window_id(name + "-Pardeel") is not None


def main():
    home = Home("desktop", {})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    first = os.path.join(docs, "first.pdf")
    second = os.path.join(docs, "second file with blanks.pdf")
    third = os.path.join(docs, "dritte Übersicht.pdf")
    fourth = os.path.join(docs, "-dash 'quoted'.pdf")
    for path, text in ((first, "FIRST"), (second, "SECOND"), (third, "THIRD"), (fourth, "FOURTH")):
        write_text_pdf(path, [text])

    # The entry's own line with two files: both open, each in a tab of its own.
    args = expand(entry_exec("Desktop Entry"), [first, second])
    check(args == [PROGRAM, first, second], "Exec=%s expands to the program and two paths" % entry_exec("Desktop Entry"))
    process = subprocess.Popen(args, env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_for(lambda: "Initialization finished" in home.log(), 60), "the program starts")
    check(wait_for(lambda: titled("second file with blanks.pdf"), 60), "the second file, blanks in its name, opens")
    settle()
    window = window_id("second file with blanks.pdf-Pardeel")
    screenshot("two_tabs")
    if window:
        keys(window, "ctrl+shift+Tab")
    check(wait_for(lambda: titled("first.pdf"), 20), "the first file is in the other tab")

    # The Open action while this copy runs: the files arrive here and the second start ends.
    args = expand(entry_exec("Desktop Action open"), [third, fourth])
    check(args == [PROGRAM, "--open", third, fourth], "the open action expands to --open and both paths")
    second_start = subprocess.run(args, env=home.env(), timeout=300, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    check(second_start.returncode == 0, "the second start hands the files over and ends")
    check(wait_for(lambda: "Message received: " + third in home.log() and "Message received: " + fourth in home.log(), 60),
          "the running copy receives both paths intact, in order")
    check(wait_for(lambda: titled("-dash 'quoted'.pdf"), 60), "a name with a leading dash and quotes opens in a tab")
    settle()
    screenshot("handed_over")

    # Combine Files: the running copy gets both files and shows the From Files dialog with them.
    args = expand(entry_exec("Desktop Action combine"), [first, second])
    check(args == [PROGRAM, "--combine", first, second], "the combine action expands to --combine and both paths")
    combine = subprocess.run(args, env=home.env(), timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(combine.returncode == 0, "the combine start hands the files over and ends")
    check(wait_for(lambda: "Files to combine: %s, %s" % (first, second) in home.log(), 60),
          "the running copy receives both files to combine")
    check(wait_for(lambda: window_id("Create a new document from files") is not None, 60),
          "the From Files dialog opens for them")
    settle()
    screenshot("combine_dialog")

    process.kill()
    process.wait()
    print("%d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
