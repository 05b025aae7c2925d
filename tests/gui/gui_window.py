#!/usr/bin/env python3
"""End-to-end checks of the real program window under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_window.py PARDEEL_BINARY WORK_FOLDER
Each check starts the program with a private HOME and XDG folders, writes the settings it needs
before the start (file logging on), waits for "Initialization finished" in the log, drives keys
with xdotool and takes screenshots of the whole screen from outside the program.
"""
import os
import re
import shutil
import subprocess
import sys
import time

import gui_waitlog

PROGRAM = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
failures = []
passes = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    (passes if condition else failures).append(text)


class Home:
    """A private home with its settings file, log folder and a stub xdg-open first on PATH."""

    def __init__(self, name, settings):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.config = os.path.join(self.root, "config")
        self.logs = os.path.join(self.root, "logs")
        self.runtime = os.path.join(self.root, "runtime")
        self.bin = os.path.join(self.root, "bin")
        for folder in (self.config, self.logs, self.runtime, self.bin, os.path.join(self.config, "Tolvane")):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.opened = os.path.join(self.root, "xdg-open.log")
        stub = os.path.join(self.bin, "xdg-open")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % self.opened)
        os.chmod(stub, 0o755)
        # Documents open at 100 %: the checks place clicks and compare pictures at that zoom (the
        # program's own default fits the page to the width of the view).
        general = {"file_logging": "true", "logfiles_path": self.logs, "IsMaximizedMainForm": "true",
                   "default PageZoom": "1"}
        # One toolbar with the find field, as the checks' click positions expect, unless a check
        # brings its own toolbar layout (an empty "toolbars" group is a start without one).
        if "toolbars" not in settings:
            general["main-version"] = "5986"
            settings["toolbars"] = {
                "toolbars_list\\1\\name": "Find", "toolbars_list\\size": "1",
                "toolbars_items\\Find\\single_toolbar_items\\1\\name": "find_line_edit",
                "toolbars_items\\Find\\single_toolbar_items\\1\\category": "find_line_edit",
                "toolbars_items\\Find\\single_toolbar_items\\size": "1"}
        general.update(settings.pop("General", {}))
        with open(self.settings_path(), "w") as f:
            f.write("[General]\n")
            for key, value in general.items():
                f.write("%s=%s\n" % (key.replace(" ", "%20"), value))
            for group, values in settings.items():
                f.write("\n[%s]\n" % group)
                for key, value in values.items():
                    f.write("%s=%s\n" % (key, value))

    def settings_path(self):
        return os.path.join(self.config, "Tolvane", "Pardeel 5.conf")

    def env(self):
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime,
                   XDG_DATA_HOME=os.path.join(self.root, "data"), XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   TMPDIR=os.path.join(self.root, "tmp"), PATH=self.bin + os.pathsep + env.get("PATH", ""))
        os.makedirs(env["TMPDIR"], exist_ok=True)
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def log(self):
        text = ""
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                text += f.read()
        return text

    def settings(self):
        with open(self.settings_path(), errors="replace") as f:
            return f.read()

    def opened_paths(self):
        """What the stub xdg-open received, file URLs turned into paths."""
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [line.strip()[7:] if line.startswith("file://") else line.strip() for line in f if line.strip()]


def started_count(home):
    """How many starts the home's log records as finished (the log keeps earlier starts)."""
    return home.log().count("Initialization finished") if os.path.isdir(home.logs) else 0


def start(home, *args):
    before = started_count(home)
    process = subprocess.Popen([PROGRAM] + list(args), env=home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    # A loaded machine may take long to start the program; the wait ends as soon as this start is up.
    wait_for(lambda: started_count(home) > before, 300)
    settle()
    return process


def launch(home, args=(), env=None):
    """Starts the program in the home (env: its environment, by default the home's) and checks that
    it finishes its start-up and shows a window; the bounds are for a loaded machine."""
    before = started_count(home)
    process = subprocess.Popen([PROGRAM] + list(args), env=env or home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    check(wait_for(lambda: started_count(home) > before, 300), "the program starts")
    check(wait_for(lambda: window_id(".*Pardeel.*") is not None, 120), "its window shows")
    return process


def stop(process):
    """Ends the program: asked to terminate, killed when it does not within 20 seconds."""
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()


def dialog_by_key(key, title, seconds=60):
    """Presses the shortcut until the dialog of that title shows (the window may still be loading
    pages) and returns its window id, or None. Without a window manager the keyboard follows the
    pointer, so the pointer goes over the window first."""
    end = time.time() + seconds
    while time.time() < end:
        subprocess.run(["xdotool", "mousemove", "300", "300"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", key])
        if wait_for(lambda: window_id(title) is not None, 5):
            return window_id(title)
    return None


def settle(longest=120):
    """Waits until the screen stops changing: three grabs of the whole screen a moment apart are
    the same. On a loaded machine this waits as long as painting takes, up to `longest`."""
    import hashlib
    end = time.time() + longest
    last = None
    same = 0
    recent = []
    while time.time() < end:
        grab = subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout
        digest = hashlib.sha1(grab).hexdigest()
        same = same + 1 if digest == last else 0
        # Unchanged over three grabs: the program has drawn what it is going to draw.
        if same >= 2:
            return True
        # A blinking caret in a form field or text box flips the screen between two pictures:
        # six grabs showing no more than those two are settled too.
        recent = (recent + [digest])[-6:]
        if len(recent) == 6 and len(set(recent)) <= 2:
            return True
        last = digest
        time.sleep(0.3)
    return False


# Bounds of waits for a condition are for hangs only: a loaded machine may take several times as
# long as a quiet one, so short bounds are stretched by this factor (PARDEEL_TEST_WAIT_SCALE), up
# to five minutes; longer bounds stay as they are.
WAIT_SCALE = float(os.environ.get("PARDEEL_TEST_WAIT_SCALE", "4"))


def stretched(seconds):
    return max(seconds, min(seconds * WAIT_SCALE, 300))


def wait_for(condition, seconds):
    started = time.time()
    end = started + stretched(seconds)
    held = False
    while time.time() < end:
        if condition():
            held = True
            break
        time.sleep(0.1)
    held = held or condition()
    gui_waitlog.report(held, started)
    return held


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def keys(window, *sequence):
    for key in sequence:
        subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=False)
        settle()


def screenshot(name):
    path = os.path.join(WORK, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def tesseract(*args):
    """What tesseract prints for these arguments. It reads on one thread: its default team of
    threads spins on every core while it reads a small crop, many times the processor time for
    the same words on a busy machine."""
    return subprocess.run(["tesseract"] + list(args), capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout


def pixels(path):
    """Counts of the colours in a screenshot, by "RRGGBB" (upper-case hex). Read with PIL: the
    text dump of ImageMagick gives the same counts at a hundred times the cost."""
    from PIL import Image
    image = Image.open(path).convert("RGB")
    return {"%02X%02X%02X" % rgb: n for n, rgb in image.getcolors(image.size[0] * image.size[1])}


def is_green(hexcolor):
    if len(hexcolor) != 6:
        return False
    r, g, b = (int(hexcolor[i:i + 2], 16) for i in (0, 2, 4))
    return g > 120 and g > r + 60 and g > b + 60


def is_red(hexcolor):
    if len(hexcolor) != 6:
        return False
    r, g, b = (int(hexcolor[i:i + 2], 16) for i in (0, 2, 4))
    return r > 230 and g < 30 and b < 30


def write_text_pdf(path, lines, noise_bytes=0):
    """A PDF with one page per line of text, each drawn large at the top of a Letter page. With
    noise_bytes, every page also carries an unused image of that many random, compressed bytes,
    which makes the file large without making its pages slow to draw."""
    import random
    import zlib
    rng = random.Random(len(lines))
    objects = [None, b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for text in lines:
        content = ("BT /F1 28 Tf 72 700 Td (%s) Tj ET" % text).encode("latin-1")
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        resources = b"/Font << /F1 3 0 R >>"
        if noise_bytes:
            side = int(noise_bytes ** 0.5)
            data = zlib.compress(rng.randbytes(side * side), 1)
            objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                           b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
                           % (side, side, len(data), data))
            resources += b" /XObject << /Noise %d 0 R >>" % (len(objects) - 1)
        content_number = len(objects) - (2 if noise_bytes else 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> /Contents %d 0 R >>"
                       % (resources, content_number))
        kids.append(len(objects) - 1)
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    write_objects(path, objects)


def write_objects(path, objects):
    """A PDF file of the objects (object n at index n, index 0 unused; object 1 the catalog)."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number in range(1, len(objects)):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % len(objects)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects), xref)
    with open(path, "wb") as f:
        f.write(out)


def quit_program(process, window):
    keys(window, "ctrl+q")
    try:
        return process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        return None


def start_page_and_second_instance():
    home = Home("start", {
        "resent_files_history": {"size": 2, "1\\fileName": "/docs/report one.pdf",
                                 "2\\fileName": "/docs/-dash \\\\notes.pdf"},
        "pinned_files_history": {"size": 1, "1\\fileName": "/docs/pinned.pdf", "1\\isPinned": "true"},
        "KeyboardShortcuts": {"actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R"},
    })
    process = start(home)
    window = window_id("Pardeel")
    check(window is not None, "the window shows with the title Pardeel")
    # There is no window manager to maximise the window: give it a working size.
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1200", "900"], capture_output=True)
    settle()
    shot = pixels(screenshot("start_page"))
    # File names are drawn in green on the start page (dark theme by default).
    green = sum(n for color, n in shot.items() if is_green(color))
    check(green > 150, "the start page lists the recent and pinned files (%d green pixels)" % green)

    # A second start hands its file to the first process and ends with 0.
    other = subprocess.run([PROGRAM, "/docs/other file.pdf"], env=home.env(), timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(other.returncode == 0, "a second start exits 0")
    check(wait_for(lambda: "Message received: /docs/other file.pdf" in home.log(), 10),
          "the first process receives the second start's file")
    # The file does not exist: the open road says so in a box, which Escape closes.
    settle()
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], capture_output=True)
    settle()

    # F12 hides the menu bar and brings it back.
    before = screenshot("menu_shown")
    keys(window, "F12")
    hidden = screenshot("menu_hidden")
    keys(window, "F12")
    check(open(before, "rb").read() != open(hidden, "rb").read(), "F12 changes what the window shows")

    code = quit_program(process, window)
    check(code == 0, "Ctrl+Q ends the program with 0")
    settings = home.settings()
    check("close_app_normal=true" in settings, "a normal quit leaves close_app_normal true")
    check("main-version=5986" in settings, "a normal quit writes main-version 5986")
    check(not os.path.exists(home.opened), "nothing was handed to the desktop")


def shared_path(*parts):
    """A path under the shared folder beside the checkout (worktrees sit one level deeper)."""
    here = os.path.dirname(os.path.abspath(__file__))
    for up in (("..", "..", ".."), ("..", "..", "..", "..")):
        candidate = os.path.normpath(os.path.join(here, *up, "shared", *parts))
        if os.path.exists(candidate):
            return candidate
    return os.path.normpath(os.path.join(here, "..", "..", "..", "shared", *parts))


PROBE = os.path.join(os.path.dirname(PROGRAM), "pdfprobe")
COMPARE = os.environ.get("PARDEEL_COMPARE_RENDERS", shared_path("tools", "compare-renders.py"))
CORPUS = os.environ.get("PARDEEL_CORPUS", shared_path("corpus", "samples"))


def page_box(path, min_left=0):
    """Bounding box (left, top, right, bottom) of the page below the menus: the run of columns
    that are mostly white, then the rows that are mostly white inside it (white text elsewhere,
    such as the status bar, does not count)."""
    import numpy
    from PIL import Image
    white = numpy.all(numpy.asarray(Image.open(path).convert("RGB")) == 255, axis=2)
    white[:30, :] = False  # the menu bar
    white[:, :min_left] = False  # a side panel, when asked
    columns = white.sum(axis=0)
    if columns.max() == 0:
        return None
    left = right = int(columns.argmax())
    while left > 0 and columns[left - 1] > 0.5 * columns.max():
        left -= 1
    while right + 1 < len(columns) and columns[right + 1] > 0.5 * columns.max():
        right += 1
    rows = numpy.where(white[:, left:right + 1].mean(axis=1) > 0.5)[0]
    if len(rows) == 0:
        return None
    return left, int(rows.min()), right + 1, int(rows.max()) + 1


def view_span(path, box):
    """Left and right edge of the page view around a page box: the run of the view's background
    colour on both sides of the page, at the page's middle height."""
    import numpy
    from PIL import Image
    pixels = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
    row = pixels[(box[1] + box[3]) // 2]
    left = max(box[0] - 3, 0)
    background = row[left].copy()
    while left > 0 and numpy.abs(row[left - 1] - background).max() <= 8:
        left -= 1
    right = min(box[2] + 2, len(row) - 1)
    while right + 1 < len(row) and numpy.abs(row[right + 1] - background).max() <= 8:
        right += 1
    return left, right + 1


def compare_with_render(shot, pdf, page, name, min_left=0, probe_args=()):
    """Crops the page area of a screenshot and compares it with the engine's render of the page
    at the resolution shown (probe_args: further options of the render, such as how to open the
    file). Returns whether the page matches (None when nothing could be compared) and the
    compare tool's output."""
    from PIL import Image
    box = page_box(shot, min_left)
    if box is None:
        return None, "no page area found"
    info = subprocess.run(["pdfinfo", "-f", str(page), "-l", str(page), pdf], capture_output=True, text=True).stdout
    size = [line for line in info.splitlines() if line.startswith("Page") and "size:" in line]
    width_pt = float(size[0].split("size:")[1].split()[0]) if size else 612.0
    left, top, right, bottom = box
    dpi = (right - left) / width_pt * 72.0
    refs = os.path.join(WORK, name + "_ref")
    outs = os.path.join(WORK, name + "_out")
    for folder in (refs, outs):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    subprocess.run([PROBE, "render", pdf, "--dpi", "%.3f" % dpi, "--pages", "%d-%d" % (page, page), "--out", refs]
                   + list(probe_args), capture_output=True)
    rendered = [n for n in os.listdir(refs) if n.endswith(".png")]
    if not rendered:
        return None, "pdfprobe rendered nothing"
    reference = Image.open(os.path.join(refs, rendered[0]))
    visible = min(bottom - top, reference.size[1])
    reference.crop((0, 0, min(right - left, reference.size[0]), visible)).save(os.path.join(refs, "page.png"))
    os.remove(os.path.join(refs, rendered[0]))
    Image.open(shot).crop((left, top, left + min(right - left, reference.size[0]), top + visible)).save(
        os.path.join(outs, "page.png"))
    result = subprocess.run([sys.executable, COMPARE, refs, outs], capture_output=True, text=True)
    return render_verdict(result.stdout), (result.stdout + result.stderr).strip().replace("\n", " | ")


def render_verdict(report):
    """Whether the compare tool's report says every page matches, from its summary line (the
    tool exits with 0 whatever it finds); None when it printed no summary or compared no page."""
    found = re.search(r"^pages (\d+), matching (\d+) \([\d.]+%\), missing (\d+), differing (\d+)$", report,
                      re.MULTILINE)
    if not found:
        return None
    pages, matching, missing, differing = (int(g) for g in found.groups())
    if pages == 0:
        return None
    return matching == pages and missing == 0 and differing == 0


def open_view_rotate_save():
    home = Home("document", {"KeyboardShortcuts": {"actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    first = os.path.join(docs, "four pages.pdf")
    shutil.copy(os.path.join(CORPUS, "004-pdflatex-4-pages", "pdflatex-4-pages.pdf"), first)
    second = os.path.join(docs, "trivial.pdf")
    shutil.copy(os.path.join(CORPUS, "001-trivial", "minimal-document.pdf"), second)
    process = start(home, first)
    check("Initialization finished" in home.log(), "pardeel FILE reaches Initialization finished")
    window = window_id("four pages.pdf-Pardeel")
    check(window is not None, "the window title names the document")
    if window is None:
        process.kill()
        return
    # A landscape view beside the side panels: fit page then fits the height and fit width
    # the width, so the two keys show different pictures. The Object Inspector, which opens
    # with the document, is closed (Ctrl+F11) to leave the page area that wide.
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "760"], capture_output=True)
    settle()
    with_inspector = open(screenshot("doc_with_inspector"), "rb").read()
    keys(window, "ctrl+F11")
    settle()
    shot = screenshot("doc_first_page")
    matches, text = compare_with_render(shot, first, 1, "first_page")
    check(matches is True, "the page area matches the engine's render of page 1: " + text)
    box = page_box(shot)
    span = view_span(shot, box) if box is not None else None
    check(span is not None and abs((box[0] + box[2]) / 2 - (span[0] + span[1]) / 2) < 12,
          "the page is centred in its view: page %s, view %s" % (box, span))

    check(open(shot, "rb").read() != with_inspector, "Ctrl+F11 closes the Object Inspector beside the page")
    views = {"start": open(shot, "rb").read()}
    for key in ("Next", "End", "Home", "ctrl+1", "ctrl+2", "ctrl+plus", "ctrl+minus", "ctrl+0"):
        keys(window, key)
        settle()
        image = open(screenshot("key_" + key.replace("+", "_")), "rb").read()
        check(image != views.get("last", views["start"]), "%s changes what the window shows" % key)
        views["last"] = image

    other = subprocess.run([PROGRAM, second], env=home.env(), timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(other.returncode == 0, "a second start with another file exits 0")
    check(wait_for(lambda: window_id("trivial.pdf-Pardeel") is not None, 10),
          "the first process shows the second file in a new tab")
    keys(window, "ctrl+Tab")
    check(wait_for(lambda: window_id("four pages.pdf-Pardeel") is not None, 5), "Ctrl+Tab switches the tab back")

    # "Move to New Window" from the second tab's context menu: a new process shows the
    # document and this window drops the tab.
    # The tab bar sits below the menu bar and the find toolbar.
    subprocess.run(["xdotool", "mousemove", "--sync", "200", "69", "click", "3"], capture_output=True)
    settle()
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Up", "Return"], capture_output=True)
    moved = wait_for(lambda: window_id("trivial.pdf-Pardeel") is not None and
                     window_id("four pages.pdf-Pardeel") is not None, 20)
    check(moved, "Move to New Window shows the document in a new process and this window drops the tab")
    wait_for(lambda: window_id("trivial.pdf-Pardeel") is not None, 5)
    moved_window = window_id("trivial.pdf-Pardeel")
    if moved and moved_window:
        out = subprocess.run(["xdotool", "getwindowpid", moved_window], capture_output=True, text=True).stdout.strip()
        check(out.isdigit() and int(out) != process.pid, "the moved document is shown by another process")
        if out.isdigit() and int(out) != process.pid:
            os.kill(int(out), 15)

    # Right after the other process took its tab, a busy machine may hand the first key press to
    # the window before it has its focus back: press again only while nothing was rotated.
    rotated = False
    for _ in range(3):
        keys(window, "ctrl+alt+r")
        rotated = wait_for(lambda: window_id(r"\*four pages.pdf-Pardeel") is not None, 15)
        if rotated:
            break
    check(rotated, "the user's rotate shortcut marks the document modified")
    keys(window, "ctrl+s")
    backup = os.path.join(docs, "four pages_backup.pdf")
    check(wait_for(lambda: os.path.exists(backup), 10), "Ctrl+S writes the backup copy")
    code = quit_program(process, window)
    check(code == 0, "Ctrl+Q ends the program after the save")
    qpdf = subprocess.run(["qpdf", "--check", first], capture_output=True, text=True)
    check(qpdf.returncode == 0, "qpdf --check is clean on the saved file")
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "1", first], capture_output=True, text=True).stdout
    check(re.search(r"rot:\s+90\b", info) is not None, "the saved file carries the rotation")
    backup_info = subprocess.run(["pdfinfo", "-f", "1", "-l", "1", backup], capture_output=True, text=True).stdout
    check(re.search(r"rot:\s+0\b", backup_info) is not None, "the backup copy is the file as it was")

    # A restart shows the saved page turned.
    process = start(home, first)
    wait_for(lambda: window_id("four pages.pdf-Pardeel") is not None, 30)
    window = window_id("four pages.pdf-Pardeel")
    check(window is not None, "the saved file opens again")
    if window is not None:
        subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "760"], capture_output=True)
        settle()
        # Zoomed out, the whole page shows beside the side panel.
        keys(window, "ctrl+minus", "ctrl+minus", "ctrl+minus")
        settle()
        shot = screenshot("restart_rotated")
        # The page view begins right of the side panel, whose thumbnails are white too. The
        # reference is the saved file's page as turned, so a match shows the turn.
        matches, text = compare_with_render(shot, first, 1, "rotated_page", 380)
        check(matches is True, "the restart shows the turned page as the engine renders it: " + text)
        quit_program(process, window)
    else:
        process.kill()


def write_xps(path):
    """A one-page XPS package with a red square."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mainwindow", "write_xps.py")
    subprocess.run([sys.executable, script, path], check=True)


def samples_tabs_and_closing():
    """An encrypted file with an outline (password typed into the dialog), a form and an XPS
    package in three tabs; tab switching; the quit question; Ctrl+W down to the start page."""
    home = Home("samples", {"KeyboardShortcuts": {"actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    outline = os.path.join(CORPUS, "006-pdflatex-outline", "pdflatex-outline.pdf")
    locked = os.path.join(docs, "locked outline.pdf")
    subprocess.run(["qpdf", "--encrypt", "secret", "owner", "256", "--", outline, locked], check=True)
    forms = os.path.join(docs, "forms.pdf")
    shutil.copy(os.path.join(CORPUS, "010-pdflatex-forms", "pdflatex-forms.pdf"), forms)
    package = os.path.join(docs, "red square.xps")
    write_xps(package)

    process = subprocess.Popen([PROGRAM, locked], env=home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    check(wait_for(lambda: window_id("Enter Password") is not None, 30), "the password dialog asks for the password")
    dialog = window_id("Enter Password")
    if dialog is None:
        process.kill()
        return
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
    settle()
    subprocess.run(["xdotool", "type", "--delay", "50", "secret"], capture_output=True)
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    check(wait_for(lambda: "Initialization finished" in home.log(), 30), "the encrypted file reaches Initialization finished")
    check(wait_for(lambda: window_id("locked outline.pdf-Pardeel") is not None, 10),
          "the typed password opens the encrypted file")
    window = window_id("locked outline.pdf-Pardeel")
    if window is None:
        process.kill()
        return
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "760"], capture_output=True)
    settle()
    # The document opened in a narrow window (no window manager maximises it) with its
    # bookmarks: the Object Inspector stayed closed, and the page area shows the page whole.
    matches, text = compare_with_render(screenshot("encrypted_outline"), outline, 1, "encrypted_outline")
    check(matches is True, "the decrypted page matches the engine's render: " + text)

    for path, title in ((forms, "forms.pdf"), (package, "red square.xps")):
        other = subprocess.run([PROGRAM, path], env=home.env(), timeout=300,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(other.returncode == 0 and wait_for(lambda: window_id(title + "-Pardeel") is not None, 20),
              "a second start shows %s in a new tab" % title)
    settle()
    shot = screenshot("xps_tab")
    red = sum(n for color, n in pixels(shot).items() if is_red(color))
    check(red > 10000, "the XPS page shows its red square (%d red pixels)" % red)

    keys(window, "ctrl+shift+Tab")
    check(wait_for(lambda: window_id("forms.pdf-Pardeel") is not None, 5), "Ctrl+Shift+Tab goes to the previous tab")
    settle()
    matches, text = compare_with_render(screenshot("forms_page"), forms, 1, "forms_page")
    check(matches is True, "the form page matches the engine's render: " + text)
    keys(window, "ctrl+Tab")
    check(wait_for(lambda: window_id("red square.xps-Pardeel") is not None, 5), "Ctrl+Tab goes to the next tab")

    # Quitting with a modified document asks; Escape (Cancel) keeps the program and writes nothing.
    keys(window, "ctrl+shift+Tab")
    before = open(forms, "rb").read()
    keys(window, "ctrl+alt+r")
    check(wait_for(lambda: window_id(r"\*forms.pdf-Pardeel") is not None, 5), "the rotation marks the form modified")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], capture_output=True)
    asked = wait_for(lambda: window_id("Pardeel 5") is not None or window_id("Pardeel") is not None, 5)
    settle()
    subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
    settle()
    check(asked and process.poll() is None, "Cancel on the quit question keeps the program running")
    check(open(forms, "rb").read() == before and not os.path.exists(os.path.join(docs, "forms_backup.pdf")),
          "Cancel writes nothing")
    keys(window, "ctrl+alt+r", "ctrl+alt+r", "ctrl+alt+r")

    # Ctrl+W closes the tabs; the form asks again and Return saves it. After the last tab the
    # start page lists the opened files.
    for _ in range(3):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], capture_output=True)
        settle()
        if window_id(r"\*forms.pdf-Pardeel") is not None:
            subprocess.run(["xdotool", "key", "Return"], capture_output=True)
            settle()
    check(wait_for(lambda: window_id("Pardeel") is not None, 10), "Ctrl+W closes every tab")
    settle()
    green = sum(n for color, n in pixels(screenshot("start_after_close")).items() if is_green(color))
    check(green > 150, "the start page lists the opened files (%d green pixels)" % green)
    code = quit_program(process, window)
    check(code == 0, "Ctrl+Q ends the program after the last tab")
    history = home.settings()
    check("locked outline.pdf" in history and "forms.pdf" in history, "the recent files list holds the opened files")


def main():
    os.makedirs(WORK, exist_ok=True)
    # One part per run when named, so that each stays well inside its time limit.
    parts = {"start": start_page_and_second_instance, "document": open_view_rotate_save,
             "samples": samples_tabs_and_closing}
    chosen = sys.argv[3:] or list(parts)
    for name in chosen:
        parts[name]()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
