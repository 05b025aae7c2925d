#!/usr/bin/env python3
"""Pages to Excel and Pages to Word in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_export.py PARDEEL_BINARY WORK_FOLDER CORPUS
A shortcut for each command is set in the settings group "KeyboardShortcuts"; the path is typed
into the dialog's file field and Return presses Export. The progress dialog is caught in a
screenshot, the files are read with openpyxl and python-docx, and a stub xdg-open records what the
program hands to the default application.
"""
import os
import subprocess
import sys
import time

import gui_window as g
from gui_window import Home, check, screenshot, wait_for, window_id

PROGRAM = g.PROGRAM
WORK = g.WORK
CORPUS = os.path.abspath(sys.argv[3])


def run_export(home, pdf, key, title, out):
    process = g.launch(home, [pdf])
    try:
        dialog = g.dialog_by_key(key, title)
        check(dialog is not None, "the shortcut opens \"%s\"" % title)
        if dialog is None:
            return None
        # Keys typed before the dialog has drawn and taken the focus are lost on a loaded machine.
        g.settle()
        subprocess.run(["xdotool", "mousemove", "400", "60"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        subprocess.run(["xdotool", "type", "--delay", "20", out])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        seen = wait_for(lambda: window_id("Pardeel") is not None and window_id(title) is None, 60)
        shot = screenshot(os.path.basename(out) + "-progress") if seen else None
        wait_for(lambda: os.path.exists(out) and home.opened_paths(), 600)
        return shot
    finally:
        g.stop(process)


def main():
    os.makedirs(WORK, exist_ok=True)
    fonts = os.path.join(CORPUS, "pdfjs", "standard_fonts.pdf")
    home = Home("excel", {"KeyboardShortcuts": {"actionExportToExcel": "Ctrl+Shift+F9"}})
    book = os.path.join(home.root, "fonts.xlsx")
    shot = run_export(home, fonts, "ctrl+shift+F9", "Export to Excel", book)
    check(shot is not None, "the progress dialog was on screen: %s" % shot)
    check(os.path.exists(book), "the workbook was written")
    if os.path.exists(book):
        names = subprocess.run(["/usr/bin/python3", "-c", "import openpyxl,sys; print(' '.join(openpyxl.load_workbook("
                                "sys.argv[1]).sheetnames))", book], capture_output=True, text=True).stdout.split()
        check(names == ["Table%d" % i for i in range(1, 15)], "the workbook holds Table1..Table14: %s" % names)
    check(book in home.opened_paths(), "xdg-open received the workbook: %s" % home.opened_paths())

    excerpt = os.path.join(WORK, "freeculture-20.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", os.path.join(CORPUS, "pdfjs", "freeculture.pdf"), "1-20", "--",
                    excerpt], check=True)
    home = Home("word", {"KeyboardShortcuts": {"actionExportToWord": "Ctrl+Shift+F10"}})
    document = os.path.join(home.root, "culture.docx")
    run_export(home, excerpt, "ctrl+shift+F10", "Export to Word", document)
    check(os.path.exists(document), "the Word file was written")
    if os.path.exists(document):
        sections = subprocess.run(["/usr/bin/python3", "-c", "import docx,sys; print(len(docx.Document(sys.argv[1]).sections))",
                                   document], capture_output=True, text=True).stdout.strip()
        check(sections == "20", "python-docx opens it with 20 sections: %s" % sections)
    check(document in home.opened_paths(), "xdg-open received the Word file")
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
