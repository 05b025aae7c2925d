#!/usr/bin/env python3
"""Form scripts in the real program window under a private X server: amounts typed into a form
are formatted and summed by the form's own scripts and saved, and a page open script that never
ends is stopped with a message naming the file, after which the program still works and quits.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_formscripts.py PARDEEL_BINARY WORK_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import time

import gui_window as g
import gui_pageview as pv

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)
FORMS = os.environ.get("PARDEEL_PDFJS_CORPUS", g.shared_path("corpus", "pdfjs"))


def fields(path):
    out = subprocess.run([g.PROBE, "fields", path], capture_output=True, text=True).stdout
    return {f.get("name"): f.get("value") for f in json.loads(out or "[]")}


def type_amounts_and_save():
    opened = pv.open_document("formscripts_sum", os.path.join(FORMS, "issue15096.pdf"))
    if not opened:
        return
    home, path, process, window = opened
    shot = g.screenshot("fs_open")
    geometry = pv.page_geometry(shot, path)
    g.check(geometry is not None, "the form page shows")
    if geometry is None:
        g.quit_program(process, window)
        return
    for (x, y), text in (((266, 697), "1234.5"), ((267, 657), "2")):
        sx, sy = pv.to_screen(geometry, x, y)
        pv.click(sx, sy)
        subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)
        g.keys(window, "Tab")
    g.keys(window, "ctrl+s")
    g.wait_for(lambda: abs(float(fields(path).get("total") or 0) - 1236.5) < 1e-9, 20)
    shot = g.screenshot("fs_filled")
    values = fields(path)
    g.check(abs(float(values.get("total") or 0) - 1236.5) < 1e-9,
            "the saved total reads as 1236.5: %r" % values.get("total"))
    matches, text = g.compare_with_render(shot, path, 1, "fs_filled")
    g.check(matches is True, "the window shows what the saved file renders (1,234.50, 2.00, 1,236.50): " + text)
    qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(qpdf.returncode == 0, "qpdf --check is clean on the saved form")
    g.quit_program(process, window)


def write_looping_pdf(path):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /AA << /O 5 0 R >> >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        b"<< /S /JavaScript /JS (while \\(true\\) {}) >>",
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def runaway_page_script_is_stopped():
    home = g.Home("formscripts_loop", {"General": {"show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "endless-loop.pdf")
    write_looping_pdf(path)
    process = g.start(home, path)
    started = time.time()
    found = g.wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "endless-loop.pdf$"],
                                               capture_output=True, text=True).stdout.strip() != "", 30)
    seconds = time.time() - started
    g.check(found and seconds < 7 + 0.5, "the message naming the file is on screen after %.1f s" % seconds)
    box = subprocess.run(["xdotool", "search", "--name", "JavaScript Window - endless-loop.pdf"],
                         capture_output=True, text=True).stdout.split()
    g.check(bool(box), "the message is the script's box")
    if box:
        subprocess.run(["xdotool", "windowactivate", "--sync", box[-1]], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+y"], capture_output=True)
    window = None
    g.wait_for(lambda: g.window_id("endless-loop.pdf-Pardeel") is not None, 20)
    window = g.window_id("endless-loop.pdf-Pardeel")
    g.check(window is not None, "the window is back after JavaScript was turned off")
    if window is None:
        process.kill()
        return
    before = open(g.screenshot("fs_loop_before"), "rb").read()
    g.keys(window, "Next")
    g.check(open(g.screenshot("fs_loop_after"), "rb").read() != before, "the view still moves")
    code = g.quit_program(process, window)
    g.check(code is not None, "the program quits normally")


def main():
    os.makedirs(g.WORK, exist_ok=True)
    type_amounts_and_save()
    runaway_page_script_is_stopped()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
