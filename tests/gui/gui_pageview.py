#!/usr/bin/env python3
"""End-to-end checks of the page view in the real program window under a private X server:
a double click selects a word and paints the selection, a click on a link goes to its page, and
text typed into a form field is saved.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_pageview.py PARDEEL_BINARY WORK_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import time

import gui_window as g

# The engine's outside face; PARDEEL_PDFPROBE overrides the one beside the program.
g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)


def page_geometry(shot, pdf):
    """Screen position of the page's top-left corner and pixels per point."""
    box = g.page_box(shot)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    size = [line for line in info.splitlines() if line.startswith("Page size:")]
    width_pt, height_pt = (float(v) for v in size[0].split(":")[1].split()[0:3:2]) if size else (612.0, 792.0)
    if box is None:
        return None
    left, top, right, _ = box
    return left, top, (right - left) / width_pt, height_pt


def to_screen(geometry, x, y):
    left, top, scale, height = geometry
    return int(left + x * scale), int(top + (height - y) * scale)


def click(x, y, count=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "--repeat", str(count), "--delay", "80", "1"], capture_output=True)
    time.sleep(0.6)


def selection_pixels(path):
    """Pixels of the text selection colour (selection blue over white at alpha 80)."""
    count = 0
    for color, n in g.pixels(path).items():
        if len(color) != 6:
            continue
        r, gr, b = (int(color[i:i + 2], 16) for i in (0, 2, 4))
        if b > 200 and r < 230 and b - r > 25 and abs(gr - (r + b) / 2) < 40:
            count += n
    return count


def open_document(name, source):
    # The page alone beside the side panels: the Object Inspector does not open with the document.
    home = g.Home(name, {"General": {"show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, os.path.basename(source))
    shutil.copy(source, path)
    process = g.start(home, path)
    window = g.window_id(os.path.basename(path) + "-Pardeel")
    g.check(window is not None, "%s opens in the window" % os.path.basename(path))
    if window is None:
        process.kill()
        return None
    # Wide enough for the page at 100% between the side panels and the inspector's tab strip.
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "900"], capture_output=True)
    time.sleep(1.0)
    return home, path, process, window


def select_word_and_follow_link():
    opened = open_document("pageview_text", os.path.join(g.CORPUS, "006-pdflatex-outline", "pdflatex-outline.pdf"))
    if not opened:
        return
    home, path, process, window = opened
    shot = g.screenshot("pv_open")
    geometry = page_geometry(shot, path)
    g.check(geometry is not None, "the page shows")
    if geometry is None:
        g.quit_program(process, window)
        return
    before = selection_pixels(shot)
    words = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"], capture_output=True,
                           text=True).stdout
    import re
    found = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([A-Za-z]{4,})</word>',
                      words)
    g.check(found is not None, "pdftotext finds a word on page 1")
    if found:
        x = (float(found.group(1)) + float(found.group(3))) / 2
        y_top = (float(found.group(2)) + float(found.group(4))) / 2
        sx, sy = to_screen(geometry, x, geometry[3] - y_top)
        click(sx, sy, 2)
        selected = g.screenshot("pv_word_selected")
        after = selection_pixels(selected)
        g.check(after > before + 50, "a double click on \"%s\" paints its selection (%d -> %d pixels)"
                % (found.group(5), before, after))
        click(geometry[0] + 5, sy + 300)
        cleared = selection_pixels(g.screenshot("pv_selection_cleared"))
        g.check(cleared < after - 50, "a click elsewhere clears the selection (%d pixels left)" % cleared)

    # The first table-of-contents link goes to page 2.
    lx, ly = to_screen(geometry, 140, 687)
    start = open(g.screenshot("pv_before_link"), "rb").read()
    click(lx, ly)
    moved = g.screenshot("pv_after_link")
    g.check(open(moved, "rb").read() != start, "a click on a link moves the view")
    matches, text = g.compare_with_render(moved, path, 1, "pv_link")
    g.check(matches is False, "the view no longer shows the top of page 1")
    g.quit_program(process, window)


def type_into_field():
    opened = open_document("pageview_form", os.path.join(g.CORPUS, "010-pdflatex-forms", "pdflatex-forms.pdf"))
    if not opened:
        return
    home, path, process, window = opened
    shot = g.screenshot("pv_form_open")
    matches, text = g.compare_with_render(shot, path, 1, "pv_form")
    g.check(matches is True, "the form page matches the engine's render: " + text)
    geometry = page_geometry(shot, path)
    if geometry is None:
        g.quit_program(process, window)
        return
    fx, fy = to_screen(geometry, 225, 659)
    click(fx, fy)
    subprocess.run(["xdotool", "type", "--delay", "60", "Pardeel"], capture_output=True)
    time.sleep(0.8)
    typed = g.screenshot("pv_form_typed")
    g.check(open(typed, "rb").read() != open(shot, "rb").read(), "typing into the field changes the page")
    # A click on empty page commits the field, as leaving a field does.
    ex, ey = to_screen(geometry, 30, 300)
    click(ex, ey)
    g.keys(window, "ctrl+s")
    time.sleep(1.5)
    g.quit_program(process, window)
    fields = json.loads(subprocess.run([g.PROBE, "fields", path], capture_output=True, text=True).stdout or "[]")
    values = {f.get("name"): f.get("value") for f in fields}
    g.check(values.get("Name") == "Pardeel", "the saved file holds the typed value: %r" % values.get("Name"))
    qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(qpdf.returncode == 0, "qpdf --check is clean on the filled file")


def drag(x0, y0, x1, y1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"], capture_output=True)
    time.sleep(0.3)
    for step in range(1, 7):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * step // 6),
                        str(y0 + (y1 - y0) * step // 6)], capture_output=True)
        time.sleep(0.1)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    time.sleep(0.8)


def render(pdf, name):
    out = os.path.join(g.WORK, name)
    subprocess.run(["pdftoppm", "-r", "36", "-png", "-singlefile", pdf, out], capture_output=True)
    return open(out + ".png", "rb").read() if os.path.exists(out + ".png") else b""


def move_image_and_save():
    """Edit Document, a click on the picture shows its frame and grips, a drag moves it, and the
    saved page shows it moved with the same words."""
    source = os.path.join(g.CORPUS, "003-pdflatex-image", "pdflatex-image.pdf")
    opened = open_document("pageview_objects", source)
    if not opened:
        return
    home, path, process, window = opened
    words = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout.split()
    shot = g.screenshot("pv_objects_open")
    geometry = page_geometry(shot, path)
    if geometry is None:
        g.quit_program(process, window)
        return
    g.keys(window, "alt+1")
    time.sleep(0.5)
    ix, iy = to_screen(geometry, 300, 470)
    click(ix, iy)
    selected = g.screenshot("pv_object_selected")
    g.check(open(selected, "rb").read() != open(shot, "rb").read(), "a click on the picture shows its frame")
    drag(ix, iy, ix - 60, iy + 40)
    moved = g.screenshot("pv_object_moved")
    g.check(open(moved, "rb").read() != open(selected, "rb").read(), "dragging the picture moves it on the screen")
    g.keys(window, "ctrl+s")
    time.sleep(1.5)
    g.quit_program(process, window)
    qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(qpdf.returncode == 0, "qpdf --check is clean after the move")
    after = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout.split()
    g.check(after == words, "the saved page has the same words")
    g.check(render(path, "pv_moved_page") != render(source, "pv_source_page"), "the saved page shows the move")


def main():
    os.makedirs(g.WORK, exist_ok=True)
    select_word_and_follow_link()
    type_into_field()
    move_image_and_save()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
