#!/usr/bin/env python3
"""Document > OCR in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_ocr.py PARDEEL_BINARY WORK_FOLDER
The settings written before the start choose "eng" and searchable text and give the command a
shortcut. A scanned page (words drawn into a 300-dpi Group 4 image, wrapped by tiff2pdf) is opened,
the shortcut opens the OCR dialog, Return starts the run, the progress window is caught, the log's
finish line is waited for, Ctrl+S saves and pdftotext reads the words from the file.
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
WORDS = ["Recognition", "works", "on", "scanned", "pages"]


def make_scan(folder):
    script = """
import sys
from PIL import Image, ImageDraw, ImageFont
img = Image.new('L', (2550, 3300), 255)
d = ImageDraw.Draw(img)
f = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 64)
d.text((300, 500), ' '.join(sys.argv[2:]), font=f, fill=0)
img.convert('1').save(sys.argv[1], compression='group4', dpi=(300, 300))
"""
    tif = os.path.join(folder, "scan.tif")
    pdf = os.path.join(folder, "scan.pdf")
    subprocess.run(["/usr/bin/python3", "-c", script, tif] + WORDS, check=True)
    subprocess.run(["tiff2pdf", "-o", pdf, tif], check=True)
    return pdf


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    home = Home("home", {"General": {"tesseract_ocr_font_editable": "false", "tesseract_ocr_langs\\1\\ext": "eng",
                                     "tesseract_ocr_langs\\size": "1"},
                         "KeyboardShortcuts": {"actionOCR": "Ctrl+Shift+F11"}})
    pdf = make_scan(WORK)
    log = home.log
    process = g.launch(home, [pdf])
    try:
        dialog = g.dialog_by_key("ctrl+shift+F11", "OCR Engine")
        check(dialog is not None, "the shortcut opens the OCR dialog")
        if dialog is None:
            return 1
        screenshot("ocr-dialog")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        seen = wait_for(lambda: window_id("OCR: scan.pdf") is not None, 30)
        check(seen, "the progress window shows")
        if seen:
            screenshot("ocr-progress")
        check(wait_for(lambda: "Recognition finished" in log(), 300), "the run finishes")
        check("Recognition finished: 5 words in 1 page images" in log(), "five words were placed")
        time.sleep(0.5)
        screenshot("ocr-done")
        # Ctrl+F puts the caret into the find box; Return finds the recognised word (the shot shows
        # the hit).
        subprocess.run(["xdotool", "mousemove", "300", "300"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+f"])
        subprocess.run(["xdotool", "type", "--delay", "30", "scanned"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        time.sleep(1)
        screenshot("ocr-find")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        subprocess.run(["xdotool", "mousemove", "300", "300"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+s"])
        check(wait_for(lambda: "Recognition" in subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                                                 text=True).stdout, 60),
              "Ctrl+S writes the recognised text into the file")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
        for word in WORDS:
            check(word in text, "pdftotext finds \"%s\"" % word)
        check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0, "qpdf --check is clean")
    finally:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
