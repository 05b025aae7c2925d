#!/usr/bin/env python3
"""A new user's first hour in the real program under a private X server, driven with xdotool:
a mixed commenting session undone to the start, redone to the end and saved; a typewriter shown
as it is saved; a sticky note tool that ends; zooming that stays on the page.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_firsthour.py PARDEEL_BINARY WORK_FOLDER [PART...]
Every step waits for what it needs (a window, a settled screen, a written file), never a fixed time.
"""
import os
import re
import shutil
import subprocess
import sys
import time

import gui_window as g

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)

SHORTCUTS = {
    "actionTypewriter_Comment": "Ctrl+Alt+Y",
    "actionAdd_Sticky_Note": "Ctrl+Alt+N",
    "actionHighlight_Text": "Ctrl+Alt+H",
    "actionRectangle_comment": "Ctrl+Alt+R",
    "actionEdit_Document": "Ctrl+Alt+E",
    "actionHand_Tool": "Ctrl+Alt+D",
    "actionObject_TreeView": "Ctrl+Alt+O",
    "actionNext_Page": "Ctrl+Alt+Down",
    "actionZoom_In": "Ctrl+Alt+I",
    "actionUndo": "Ctrl+Z",
    "actionRedo": "Ctrl+Shift+Z",
}


def open_document(name, pdf_writer):
    home = g.Home(name, {"General": {"show ObjectInspector": "false"}, "KeyboardShortcuts": dict(SHORTCUTS)})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, name + ".pdf")
    pdf_writer(path)
    process = g.start(home, path)
    window = None
    g.wait_for(lambda: g.window_id(os.path.basename(path) + "-Pardeel") is not None, 300)
    window = g.window_id(os.path.basename(path) + "-Pardeel")
    g.check(window is not None, "%s opens in the window" % os.path.basename(path))
    if window is None:
        process.kill()
        return None
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "1000"], capture_output=True)
    g.settle()
    return home, path, process, window


def geometry(shot):
    box = g.page_box(shot)
    if box is None:
        return None
    left, top, right, _ = box
    return left, top, (right - left) / 612.0


def at(geo, x, y_from_top):
    left, top, scale = geo
    return int(left + x * scale), int(top + y_from_top * scale)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
    subprocess.run(["xdotool", "click", "1"], capture_output=True)
    g.settle()


def drag(x0, y0, x1, y1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"], capture_output=True)
    # An object moves once the button has been held for the move delay (200 ms by default).
    time.sleep(0.4)
    for step in range(1, 6):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * step // 5),
                        str(y0 + (y1 - y0) * step // 5)], capture_output=True)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    g.settle()


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)
    g.settle()


def save(window, path):
    before = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    return g.wait_for(lambda: os.path.getmtime(path) != before, 300)


def annotations(path, page=1):
    out = subprocess.run([g.PROBE, "annots", path, "--page", str(page)], capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[0].isdigit():
            numbers = [float(v) for v in parts[2].strip("[]").split()]
            rows.append((parts[1], numbers, line))
    return rows


def alive(process):
    return process.poll() is None


def session_undo_redo_save():
    opened = open_document("session", lambda p: g.write_text_pdf(p, ["Keep SECRET words here", "Page two",
                                                                     "Page three"]))
    if not opened:
        return
    home, path, process, window = opened
    geo = geometry(g.screenshot("fh_session_open"))
    g.check(geo is not None, "the page shows")
    if geo is None:
        g.quit_program(process, window)
        return
    # Three sticky notes, one with popup text.
    for i, (x, y) in enumerate([(450, 200), (500, 300), (450, 400)]):
        g.keys(window, "ctrl+alt+n")
        click(*at(geo, x, y))
        if i == 0:
            type_text("Popup text")
        g.keys(window, "Escape")
    # Two typewriters.
    for x, y in [(80, 250), (80, 450)]:
        g.keys(window, "ctrl+alt+y")
        click(*at(geo, x, y))
        type_text("Typed")
        # Below the typewriters and inside the view at any window size the test uses.
        click(*at(geo, 250, 560))
    # A highlight over the page text and a rectangle.
    g.keys(window, "ctrl+alt+h")
    drag(*at(geo, 70, 85), *at(geo, 350, 85))
    g.keys(window, "ctrl+alt+d")
    g.keys(window, "ctrl+alt+r")
    drag(*at(geo, 300, 500), *at(geo, 400, 580))
    g.keys(window, "ctrl+alt+d")
    # The object tree on the comments, then Edit Document and a drag of the page text.
    g.keys(window, "ctrl+alt+o")
    g.keys(window, "ctrl+alt+e")
    drag(*at(geo, 150, 85), *at(geo, 170, 120))
    g.check(alive(process), "the program is alive after the edits")
    shot_edited = g.screenshot("fh_session_edited")
    # Undo to the start: until the screen no longer changes for a few presses.
    unchanged = 0
    last = open(shot_edited, "rb").read()
    presses = 0
    while unchanged < 3 and presses < 60 and alive(process):
        g.keys(window, "ctrl+z")
        presses += 1
        now = open(g.screenshot("fh_session_undo"), "rb").read()
        unchanged = unchanged + 1 if now == last else 0
        last = now
    g.check(alive(process), "the program is alive after undoing to the start (%d presses)" % presses)
    for _ in range(presses):
        if not alive(process):
            break
        g.keys(window, "ctrl+shift+z")
    g.check(alive(process), "the program is alive after redoing to the end")
    g.keys(window, "ctrl+alt+d")
    saved = save(window, path) if alive(process) else False
    g.check(saved, "Save writes the file")
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(check.returncode in (0, 3), "the saved file passes qpdf --check: " + check.stdout[-200:])
    kinds = [row[0] for row in annotations(path)]
    g.check(kinds.count("Text") >= 3 and kinds.count("FreeText") >= 2 and "Highlight" in kinds and
            "Square" in kinds, "pdfprobe annots lists the comments placed: %s" % ", ".join(kinds))
    if alive(process):
        g.quit_program(process, window)
    else:
        g.check(False, "the program is alive at the end (exit %s)" % process.returncode)


def typewriter_and_note():
    opened = open_document("typewriter", lambda p: g.write_text_pdf(p, ["Some page text"]))
    if not opened:
        return
    home, path, process, window = opened
    geo = geometry(g.screenshot("fh_tw_open"))
    g.check(geo is not None, "the page shows")
    if geo is None:
        g.quit_program(process, window)
        return
    g.keys(window, "ctrl+alt+y")
    click(*at(geo, 100, 300))
    type_text("Typewriter text")
    click(*at(geo, 400, 560))
    # The click that closed the editor placed nothing: a click elsewhere places nothing either.
    click(*at(geo, 300, 500))
    subprocess.run(["xdotool", "mousemove", "--sync", "2", "2"], capture_output=True)
    g.settle()
    shot = g.screenshot("fh_tw_shown")
    # A sticky note, Escape, and a click elsewhere: one note.
    g.keys(window, "ctrl+alt+n")
    click(*at(geo, 500, 150))
    g.keys(window, "Escape")
    click(*at(geo, 500, 400))
    g.check(save(window, path), "Save writes the file")
    rows = annotations(path)
    kinds = [row[0] for row in rows]
    g.check(kinds.count("FreeText") == 1, "one typewriter, no second empty one: %s" % ", ".join(kinds))
    g.check(kinds.count("Text") == 1, "one sticky note after Escape and a click elsewhere: %s" % ", ".join(kinds))
    typewriters = [row for row in rows if row[0] == "FreeText"]
    if typewriters:
        left, bottom, right, top = typewriters[0][1]
        # Twelve-point text: one line is about 37 points high with the box's margins, two pass 50.
        g.check(right - left > 75 and top - bottom < 48,
                "the typewriter box holds its text on one line (%.0f x %.0f)" % (right - left, top - bottom))
        g.check("Typewriter text" in typewriters[0][2], "the typewriter holds the typed words")
    # What the screen showed of the page is what the saved file draws.
    from PIL import Image
    box = g.page_box(shot)
    matches, text = None, "no page area"
    if box:
        refs = os.path.join(g.WORK, "fh_tw_ref")
        outs = os.path.join(g.WORK, "fh_tw_out")
        for folder in (refs, outs):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        left, top, right, bottom = box
        dpi = (right - left) / 612.0 * 72.0
        subprocess.run([g.PROBE, "render", path, "--dpi", "%.3f" % dpi, "--pages", "1-1", "--out", refs],
                       capture_output=True)
        rendered = [n for n in os.listdir(refs) if n.endswith(".png")]
        if rendered:
            # The typewriter's band of the page, without the note placed afterwards.
            y0, y1 = int(260 * (right - left) / 612.0), int(340 * (right - left) / 612.0)
            reference = Image.open(os.path.join(refs, rendered[0]))
            width = min(right - left, reference.size[0])
            reference.crop((0, y0, width, y1)).save(os.path.join(refs, "band.png"))
            os.remove(os.path.join(refs, rendered[0]))
            Image.open(shot).crop((left, top + y0, left + width, top + y1)).save(os.path.join(outs, "band.png"))
            result = subprocess.run([sys.executable, g.COMPARE, "--min-match", "100", refs, outs],
                                    capture_output=True, text=True)
            matches, text = g.render_verdict(result.stdout), (result.stdout + result.stderr).strip()
    g.check(matches is True, "the typewriter on screen matches the saved file's render: %s" % text)
    g.quit_program(process, window)


def write_coloured_pages(path, count=20):
    """Pages each filled with a colour of their own, so that the screen tells which page shows."""
    objects = [None, b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for n in range(count):
        content = b"%.3f %.3f %.3f rg 0 0 612 792 re f" % colour(n)
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>"
                       % (len(objects) - 1))
        kids.append(len(objects) - 1)
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    g.write_objects(path, objects)


def colour(n):
    return ((n * 37 % 200 + 30) / 255.0, (n * 71 % 200 + 30) / 255.0, (n * 113 % 200 + 30) / 255.0)


def page_under(shot, x, y):
    from PIL import Image
    r, gr, b = Image.open(shot).convert("RGB").getpixel((x, y))[:3]
    best, distance = None, 1e9
    for n in range(20):
        c = [int(round(v * 255)) for v in colour(n)]
        d = abs(c[0] - r) + abs(c[1] - gr) + abs(c[2] - b)
        if d < distance:
            best, distance = n, d
    return best + 1 if distance < 12 else None


def status_bar_text(window, name):
    """The left part of the window's status bar, read back from the screen with tesseract."""
    from PIL import Image
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    geo = dict(line.split("=", 1) for line in out.split() if "=" in line)
    if not all(k in geo for k in ("X", "Y", "WIDTH", "HEIGHT")):
        return ""
    x, y, w, h = int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])
    shot = g.screenshot(name)
    strip = Image.open(shot).convert("L").crop((x, y + h - 28, x + w // 2, y + h))
    strip = strip.resize((strip.size[0] * 3, strip.size[1] * 3), Image.LANCZOS)
    path = os.path.join(g.WORK, name + "_status.png")
    strip.save(path)
    return g.tesseract(path, "-", "--psm", "7").strip()


def says_page(text, page, count):
    return re.search(r"Page\s*%d\s*/\s*%d" % (page, count), text) is not None


def zoom_keeps_page():
    opened = open_document("zoom", write_coloured_pages)
    if not opened:
        return
    home, path, process, window = opened
    for _ in range(9):
        g.keys(window, "ctrl+alt+Down")
    shot = g.screenshot("fh_zoom_page10")
    # The middle of the window's page area, below the menus and toolbars.
    x, y = 700, 500
    g.check(page_under(shot, x, y) == 10, "page 10 shows before zooming (%s)" % page_under(shot, x, y))
    g.keys(window, "ctrl+alt+i")
    g.keys(window, "ctrl+alt+i")
    shot = g.screenshot("fh_zoom_in_twice")
    g.check(page_under(shot, x, y) == 10, "zooming in twice stays on page 10 (%s)" % page_under(shot, x, y))
    # The status bar says so too; read again while the screen may still be catching up.
    seen = []
    g.wait_for(lambda: seen.append(status_bar_text(window, "fh_zoom_status")) or says_page(seen[-1], 10, 20), 60)
    g.check(says_page(seen[-1], 10, 20), "the status bar still names page 10 of 20 (%r)" % seen[-1])
    g.quit_program(process, window)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    parts = {"session": session_undo_redo_save, "typewriter": typewriter_and_note, "zoom": zoom_keeps_page}
    for name in sys.argv[3:] or list(parts):
        parts[name]()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
