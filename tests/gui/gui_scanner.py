#!/usr/bin/env python3
"""File > New > From Scanner in the real program under a private X server, with SANE's test
backend (a SANE configuration of the test tree lists only "test").

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_scanner.py PARDEEL_BINARY WORK_FOLDER SANE_CONFIG
The command gets a shortcut in the settings; the dialog takes test:0 (the first device), the feeder
and "All pages", a file name is typed, Return scans; the new tab's file is read with pdfinfo.
"""
import os
import shutil
import subprocess
import sys
import time

import gui_window as g
from gui_window import Home, check, screenshot, wait_for, window_id

PROGRAM = g.PROGRAM
WORK = g.WORK
SANE = os.path.abspath(sys.argv[3])


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    device = "ScannerDevices/test_0/"
    docs = os.path.join(WORK, "home", "docs")
    home = Home("home", {"General": {"ExportPagesPath": docs, device + "source": "Automatic Document Feeder",
                                     device + "resolution": "50", device + "mode": "Gray", device + "allPages": "true"},
                         "KeyboardShortcuts": {"actionFrom_Scanner": "Ctrl+Shift+F12"}})
    os.makedirs(docs)
    root = home.root
    env = home.env()
    env["SANE_CONFIG_DIR"] = SANE
    log = home.log

    out = os.path.join(docs, "feeder.pdf")
    process = g.launch(home, env=env)
    try:
        dialog = g.dialog_by_key("ctrl+shift+F12", "Scan")
        check(dialog is not None, "the shortcut opens the scanner dialog")
        if dialog is None:
            return 1
        time.sleep(1)
        screenshot("scanner-dialog")
        subprocess.run(["xdotool", "mousemove", "300", "200"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        out = os.path.join(docs, "untitled.pdf")
        check(wait_for(lambda: window_id("Scan") is None, 120), "the scan runs and the dialog closes")
        check(wait_for(lambda: "untitled.pdf" in subprocess.run(["xdotool", "search", "--name", "untitled"],
                                                              capture_output=True, text=True).stdout or
                       window_id(".*untitled.*") is not None, 60), "a tab of the new document opens")
        time.sleep(1)
        screenshot("scanner-done")
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        fields = {l.split(":", 1)[0]: l.split(":", 1)[1].strip() for l in info.splitlines() if ":" in l}
        check(fields.get("Pages") == "10", "the new file has the 10 pages of the feeder: %s" % fields.get("Pages"))
        # 157 x 196 pixels at 50 dpi.
        check(fields.get("Page size", "").startswith("226.08 x 282.24"), "each of the test picture's size: %s" %
              fields.get("Page size"))
        check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0, "qpdf --check is clean")
        leftover = [n for n in os.listdir(os.path.join(root, "tmp")) if n.endswith(".png")]
        check(not leftover, "no page file is left: %s" % leftover)
    finally:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
