#!/usr/bin/env python3
"""End-to-end checks of links and bookmarks in the real program window under a private X server:
a go-to link and a bookmark whose action is an object of its own move to their pages, a web link
asks and then reaches the desktop's opener (a stub first on PATH) with its exact address, a launch
link to a script is refused and runs nothing, and a bookmark added with the panel's button is
named in Bookmark Properties, saved, and after "Set Destination" still moves the view. A second document, opened
without a side panel and fitted to the width, shows its last page after a click on a go-to link.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_links.py PARDEEL_BINARY WORK_FOLDER
"""
import os
import subprocess
import sys

import gui_window as g

URI = "https://example.org/pardeel?chapter=2&x=1"


def write_links_pdf(path, bookmarks=True):
    """Three pages; page 1 carries a web link, two go-to links (to pages 2 and 3), a named link and
    a launch link, each a framed box with its name; one bookmark goes to page 3 through an action
    object of its own and asks for the bookmarks panel (unless `bookmarks` is false)."""
    def page_content(number, labels):
        text = "BT /F1 48 Tf 72 700 Td (Page %d) Tj ET" % number
        # Pages 2 and 3 differ in more than their number: a grey square below the number, on the
        # left of page 2 and on the right of page 3, so a check for one page cannot pass on the
        # other. It stays small and high on the page, where a screenshot's scale matches best.
        if number in (2, 3):
            text += " 0.6 g %d 580 100 100 re f 0 g" % (72 if number == 2 else 400)
        for y, label in labels:
            text += " 0 0 1 RG 72 %d 228 30 re S BT /F1 14 Tf 80 %d Td (%s) Tj ET" % (y, y + 9, label)
        return text.encode("latin-1")
    links = [(600, "Web link"), (550, "Go to page 2"), (500, "Next page"), (450, "Run script"), (400, "Go to page 3")]
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /PageMode /UseOutlines >>" if bookmarks
           else b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Count 3 /Kids [10 0 R 11 0 R 12 0 R] >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        20: b"<< /S /GoTo /D [11 0 R /XYZ 0 792 0] >>",
        21: b"<< /S /GoTo /D [12 0 R /XYZ 0 792 0] >>",
        30: b"<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>",
        31: b"<< /Title (Chapter Three) /Parent 30 0 R /A 21 0 R >>",
        40: b"<< /Type /Annot /Subtype /Link /Rect [72 600 300 630] /Border [0 0 0] /A << /S /URI /URI ("
            + URI.encode() + b") >> >>",
        41: b"<< /Type /Annot /Subtype /Link /Rect [72 550 300 580] /Border [0 0 0] /A 20 0 R >>",
        42: b"<< /Type /Annot /Subtype /Link /Rect [72 500 300 530] /Border [0 0 0] /A << /S /Named /N /NextPage >> >>",
        43: b"<< /Type /Annot /Subtype /Link /Rect [72 450 300 480] /Border [0 0 0] /A << /S /Launch /F (evil.sh) >> >>",
        44: b"<< /Type /Annot /Subtype /Link /Rect [72 400 300 430] /Border [0 0 0] /A 21 0 R >>",
    }
    for index in range(3):
        content = page_content(index + 1, links if index == 0 else [])
        objects[13 + index] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
        annots = b" /Annots [40 0 R 41 0 R 42 0 R 43 0 R 44 0 R]" if index == 0 else b""
        objects[10 + index] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                               b" /Contents %d 0 R%s >>" % (13 + index, annots))
    top = max(objects)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (top + 1)
    for number in range(1, top + 1):
        out += (b"%010d 00000 n \n" % offsets[number]) if number in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (top + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
    subprocess.run(["xdotool", "click", str(button)], capture_output=True)


def window_named(title):
    return g.window_id(title)


def answer_box(key="Return"):
    """Waits for a box titled with the product name, answers it with a key and waits for it to go."""
    if not g.wait_for(lambda: window_named("Pardeel") is not None, 20):
        return False

    def answered():
        box = window_named("Pardeel")
        if box is None:
            return True
        subprocess.run(["xdotool", "windowactivate", "--sync", box], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", box], capture_output=True)
        subprocess.run(["xdotool", "key", key], capture_output=True)
        return g.wait_for(lambda: window_named("Pardeel") is None, 2)
    return g.wait_for(answered, 30)


def shows_page(path, page, name):
    shot = g.screenshot(name)
    matches, _ = g.compare_with_render(shot, path, page, name, min_left=SIDE)
    return matches is True


def wait_for_page(path, page, name):
    # Screenshots until the page is shown; the program draws as soon as it is idle again.
    return g.wait_for(lambda: shows_page(path, page, name), 30)


def wait_for_first_page(first, box, name):
    """Waits until the page area looks as it did when the document opened, or matches the render
    of page 1 (on a loaded machine the first grab may have caught the page still being drawn)."""
    from PIL import Image, ImageChops
    reference = Image.open(first).convert("RGB").crop(box)

    def same():
        grab = g.screenshot(name)
        now = Image.open(grab).convert("RGB").crop(box)
        if ImageChops.difference(reference, now).getbbox() is None:
            return True
        matches, _ = g.compare_with_render(grab, PATH, 1, name, min_left=SIDE)
        return matches is True
    return g.wait_for(same, 30)


def red_rows(shot, right):
    """Rows (screen y) of the bookmark icons: red pixels left of `right`."""
    import numpy
    from PIL import Image
    image = numpy.asarray(Image.open(shot).convert("RGB")).astype(int)
    r, gr, b = image[:, :right, 0], image[:, :right, 1], image[:, :right, 2]
    red = (r > 180) & (gr < 90) & (b < 90)
    red[:40, :] = False
    red[:, :35] = False  # the panel's tab bar
    ys, xs = numpy.nonzero(red)
    if len(ys) == 0:
        return []
    rows = []
    for y in sorted(set(ys.tolist())):
        if not rows or y > rows[-1][1] + 2:
            rows.append([y, y, int(xs[ys == y].max())])
        else:
            rows[-1][1] = y
            rows[-1][2] = max(rows[-1][2], int(xs[ys == y].max()))
    return [((a + b) // 2, x) for a, b, x in rows if b - a >= 4]


SIDE = 0
PATH = None


def main():
    global SIDE, PATH
    os.makedirs(g.WORK, exist_ok=True)
    home = g.Home("links", {"General": {"show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "links.pdf")
    write_links_pdf(path)
    PATH = path
    marker = os.path.join(home.root, "script-ran")
    script = os.path.join(docs, "evil.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\ntouch '%s'\n" % marker)
    os.chmod(script, 0o755)

    process = g.start(home, path)
    window = g.window_id("links.pdf-Pardeel")
    g.check(window is not None, "the document opens in the window")
    if window is None:
        process.kill()
        return 1
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "940"], capture_output=True)
    g.wait_for(lambda: g.page_box(g.screenshot("links_open"), 200) is not None, 20)
    g.settle()
    shot = g.screenshot("links_open")
    # The bookmarks panel is open at the left (the document asks for it); the page lies right of it.
    rows = red_rows(shot, 500)
    g.check(len(rows) == 1, "the bookmarks panel shows one bookmark (%s)" % rows)
    SIDE = (rows[0][1] + 40) if rows else 0
    box = g.page_box(shot, SIDE)
    g.check(box is not None, "the page shows beside the panel")
    if box is None or not rows:
        process.kill()
        return 1
    left, top, right, _ = box
    scale = (right - left) / 612.0

    def at(x, y):
        return int(left + x * scale), int(top + (792 - y) * scale)

    # The web link asks, and Yes hands its exact address to the desktop's opener.
    click(*at(150, 615))
    g.check(answer_box(), "the web link asks before opening")
    g.check(g.wait_for(lambda: os.path.exists(home.opened), 20), "the desktop's opener is started")
    opened = open(home.opened).read().splitlines() if os.path.exists(home.opened) else []
    g.check(opened == [URI], "it receives the exact address (%s)" % opened)

    # The launch link to a script is refused with a message, and nothing runs.
    click(*at(150, 465))
    g.check(answer_box(), "the launch link shows a message")
    g.check(g.wait_for(lambda: "Refused to start a program from a link" in home.log(), 10),
            "the refusal is logged")
    g.check(not os.path.exists(marker), "the script did not run")
    g.check((open(home.opened).read().splitlines() if os.path.exists(home.opened) else []) == [URI],
            "nothing more reached the desktop's opener")

    # The go-to link, whose action is an object of its own, shows page 2.
    click(*at(150, 565))
    g.check(wait_for_page(path, 2, "links_goto"), "the go-to link shows page 2")
    g.keys(window, "Home")
    g.check(wait_for_first_page(shot, box, "links_home"), "Home shows page 1 again")
    # The named link turns to the next page.
    click(*at(150, 515))
    g.check(wait_for_page(path, 2, "links_named"), "the named link shows the next page")
    g.keys(window, "Home")
    wait_for_first_page(shot, box, "links_home2")

    # The bookmark, whose action is an object of its own, shows page 3.
    bookmark_y, icon_right = rows[0]
    click(icon_right + 40, bookmark_y)
    g.check(wait_for_page(path, 3, "links_bookmark"), "the bookmark shows page 3")

    # Page 2, then the panel's Add button (the first tool button above the tree, to the right of
    # the panel's caption): Bookmark Properties opens for the new bookmark, its title selected.
    g.keys(window, "Home", "Next")
    g.check(wait_for_page(path, 2, "links_page2"), "Page Down shows page 2")
    plain = g.screenshot("links_before_add")
    button = find_add_button(plain, SIDE, rows[0][0])
    g.check(button is not None, "the panel shows its Add button")
    if button is None:
        g.quit_program(process, window)
        return 1
    click(*button)
    g.check(g.wait_for(lambda: g.window_id("Bookmark Properties") is not None, 60),
            "the Add button opens Bookmark Properties")
    dialog = g.window_id("Bookmark Properties")
    if dialog:
        # Typing replaces the selected "untitled"; Ctrl+Return is OK (Return is a line break).
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        g.settle(10)
        subprocess.run(["xdotool", "type", "--delay", "40", "My Mark"], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+Return"], capture_output=True)
        g.wait_for(lambda: g.window_id("Bookmark Properties") is None, 30)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    g.check(g.wait_for(lambda: open(g.screenshot("links_added"), "rb").read() != open(plain, "rb").read(), 20),
            "the Add button adds a bookmark")
    # A click on the empty part of the tree clears the selection, so both icons show plainly.
    click(rows[0][1] + 40, rows[0][0] + 400)
    mtime = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    g.check(g.wait_for(lambda: os.path.getmtime(path) != mtime, 30), "the document is saved")
    g.check(subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0,
            "qpdf --check is clean after the save")
    outline = subprocess.run([g.PROBE, "outline", path], capture_output=True, text=True).stdout
    g.check("My Mark\tpage 2" in outline.splitlines(), "pdfprobe lists the new bookmark on page 2 (%r)" % outline)
    g.check("Chapter Three\tpage 3" in outline.splitlines(), "the first bookmark is kept")

    # Set Destination on the new bookmark, from page 3; afterwards both bookmarks still move the
    # view.
    new_rows = []
    g.wait_for(lambda: len(red_rows(g.screenshot("links_saved"), SIDE)) == 2, 20)
    new_rows = red_rows(g.screenshot("links_saved"), SIDE)
    g.check(len(new_rows) == 2, "the panel shows two bookmarks")
    if len(new_rows) == 2:
        mark_y, mark_x = new_rows[1]
        g.keys(window, "End")
        wait_for_page(path, 3, "links_end")
        plain = open(g.screenshot("links_before_menu"), "rb").read()
        click(mark_x + 40, mark_y, 3)
        g.wait_for(lambda: open(g.screenshot("links_menu"), "rb").read() != plain, 10)
        # The context menu: Add Bookmark, Delete Bookmark(s), Set Destination, Bookmark Properties.
        subprocess.run(["xdotool", "key", "--delay", "100", "Down", "Down", "Down", "Return"], capture_output=True)
        g.check(answer_box(), "Set Destination asks first")
        # The keys go to the page, not to the bookmarks the last click picked: a click on a blank
        # part of the page gives it the focus.
        click(*at(500, 250))
        g.keys(window, "Home")
        g.check(wait_for_first_page(shot, box, "links_home3"), "Home shows page 1 before the moved bookmark")
        click(mark_x + 40, mark_y)
        g.check(wait_for_page(path, 3, "links_mark"), "the bookmark moved by Set Destination shows page 3")
        click(*at(500, 250))
        g.keys(window, "Home")
        g.check(wait_for_first_page(shot, box, "links_home4"), "Home shows page 1 before the other bookmark")
        click(rows[0][1] + 40, rows[0][0])
        g.check(wait_for_page(path, 3, "links_chapter"), "the other bookmark still shows its page")
    g.quit_program(process, window)
    goto_last_page_at_fit_width()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


def goto_last_page_at_fit_width():
    """The go-to link to the last page in a document opened without a side panel, fitted to the
    width: the click gives page 1 the focus and page 1 leaves the view, which stays on page 3."""
    global SIDE
    SIDE = 0
    home = g.Home("links_fit", {"General": {"show ObjectInspector": "false", "default PageZoom": "3"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "plain.pdf")
    write_links_pdf(path, bookmarks=False)
    process = g.start(home, path)
    window = g.window_id("plain.pdf-Pardeel")
    g.check(window is not None, "the document without bookmarks opens in the window")
    if window is None:
        process.kill()
        return
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "940"], capture_output=True)
    g.settle()
    shot = g.screenshot("links_fit_open")
    box = g.page_box(shot)
    g.check(box is not None and box[2] - box[0] > 900, "the page is fitted to the width of the view (%s)" % (box,))
    if box is None:
        g.quit_program(process, window)
        return
    left, top, right, _ = box
    scale = (right - left) / 612.0
    click(int(left + 150 * scale), int(top + (792 - 415) * scale))
    g.check(wait_for_page(path, 3, "links_fit_goto"), "the go-to link shows the last page at fit width")
    g.quit_program(process, window)


def find_add_button(shot, side, first_row):
    """The panel's Add button: the green plus of its icon in the panel's header row."""
    import numpy
    from PIL import Image
    image = numpy.asarray(Image.open(shot).convert("RGB")).astype(int)
    top = max(40, first_row - 70)
    band = image[top:first_row - 10, 35:side + 200]
    r, gr, b = band[:, :, 0], band[:, :, 1], band[:, :, 2]
    green = (gr > 120) & (gr > r + 50) & (gr > b + 50)
    ys, xs = numpy.nonzero(green)
    if len(ys) == 0:
        return None
    # The plus sits at the icon's lower right: the button's middle is a little up and left.
    return 35 + int(xs.mean()) - 4, top + int(ys.mean()) - 4


if __name__ == "__main__":
    sys.exit(main())
