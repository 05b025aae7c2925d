#!/usr/bin/env python3
"""Printing and e-mail in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_print.py PARDEEL_BINARY WORK_FOLDER
A six-page document opens; Ctrl+P shows the print dialog (a screenshot is kept), Print asks for the
PDF file and writes six A4 sheets. A stored poster preset with a shortcut in "KeyboardShortcuts"
prints four sheets without the print dialog, and File > Email (given a shortcut) hands the
document to a stub xdg-email first on PATH.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
import gui_window as g  # noqa: E402
from gui_window import Home, check, wait_for, window_id  # noqa: E402

PROGRAM = g.PROGRAM
WORK = g.WORK


def keys(*sequence):
    subprocess.run(["xdotool", "mousemove", "300", "300"])
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(sequence))


def pages_of(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def write_document(path):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (10 + 2 * i) for i in range(6)) + b"] /Count 6 >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    colours = [b"1 0 0", b"1 0 1", b"0 1 1", b"1 0.5 0", b"0.5 0 0.5", b"0 0.5 0"]
    for i in range(6):
        content = (colours[i] + b" rg 0 421 297.5 421 re f 0 1 0 rg 297.5 421 297.5 421 re f 0 0 1 rg 0 0 297.5 421 re f "
                   b"1 1 0 rg 297.5 0 297.5 421 re f 0 g BT /F1 120 Tf 237 381 Td (P%d) Tj ET" % (i + 1))
        objects[10 + 2 * i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                               b">> /Contents %d 0 R >>" % (11 + 2 * i))
        objects[11 + 2 * i] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    out = b"%PDF-1.7\n"
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    top = max(objects)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (top + 1)
    for number in range(1, top + 1):
        out += (b"%010d 00000 n \n" % offsets[number]) if number in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (top + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def answer_file_dialog(path):
    """Types a path into the file dialog that asks where the print goes."""
    seen = wait_for(lambda: window_id("Print to File \\(PDF\\)") is not None, 60)
    check(seen, "the print asks for the PDF file")
    if not seen:
        return False
    time.sleep(0.5)
    keys("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", path])
    keys("Return")
    return True


def main():
    os.makedirs(WORK, exist_ok=True)
    home = Home("home", {
        "General": {"use_default_email_program": "true"},
        "KeyboardShortcuts": {"Poster": "Ctrl+Shift+F7", "actionEmail": "Ctrl+Shift+F8"},
        "PrintDialog": {"1\\Name": "Poster", "1\\Printmode": "poster", "1\\ScalePoster": "200",
                        "1\\Resolution": "100", "1\\PrinterName": "Print to File (PDF)", "1\\AllPages": "true",
                        "size": "1"}})
    root = home.root
    mail_log = os.path.join(root, "xdg-email.log")
    stub = os.path.join(home.bin, "xdg-email")
    with open(stub, "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s"\n' % mail_log)
    os.chmod(stub, 0o755)
    document = os.path.join(root, "six.pdf")
    write_document(document)
    process = g.launch(home, [document])
    try:
        dialog = None
        end = time.time() + 60
        while dialog is None and time.time() < end:
            keys("ctrl+p")
            wait_for(lambda: window_id("Print") is not None, 5)
            dialog = window_id("Print")
        check(dialog is not None, "Ctrl+P opens the print dialog")
        time.sleep(1)
        shot = os.path.join(WORK, "print-dialog.png")
        subprocess.run(["import", "-window", "root", shot])
        print("screenshot: " + shot)
        # All pages, then Print (the default button).
        subprocess.run(["xdotool", "mousemove", "300", "300"])
        keys("Return")
        printed = os.path.join(root, "printed.pdf")
        if answer_file_dialog(printed):
            check(wait_for(lambda: os.path.exists(printed) and pages_of(printed) > 0, 60), "the print was written")
            # The dialog opens on all pages: the current page alone is no choice of the user's.
            check(pages_of(printed) == 6, "the dialog's print has the six pages: %d" % pages_of(printed))
        check(wait_for(lambda: window_id("Print") is None, 30), "the print dialog closed")

        poster = os.path.join(root, "poster.pdf")
        keys("ctrl+shift+F7")
        if answer_file_dialog(poster):
            check(wait_for(lambda: os.path.exists(poster) and pages_of(poster) > 0, 60), "the preset printed")
            check(pages_of(poster) == 24, "the poster preset printed 4 sheets for each of 6 pages: %d" % pages_of(poster))
        check(window_id("Print") is None, "no print dialog was shown for the preset")

        keys("ctrl+shift+F8")
        check(wait_for(lambda: os.path.exists(mail_log), 30), "File > Email started the mail program")
        if os.path.exists(mail_log):
            with open(mail_log) as f:
                args = f.read().splitlines()
            check(args == ["--subject", "six", "--attach", document], "xdg-email got the document: %s" % args)
    finally:
        g.stop(process)
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
