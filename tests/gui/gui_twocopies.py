#!/usr/bin/env python3
"""Two running copies of the program side by side under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_twocopies.py PARDEEL_BINARY WORK_FOLDER CHECK MAILBOX
CHECK is "pages" (Copy Pages and Paste Pages, then a page drag, between the copies) or "tabs" (a tab
dragged onto the other copy's tab bar, then one dropped in the lower band of its own window).
MAILBOX is the helper that prints the mailbox byte the copies share.
"""
import os
import re
import subprocess
import sys
import time

from gui_window import Home, check, failures, passes, screenshot, settle, wait_for, window_id, write_text_pdf

MAILBOX = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
PROGRAM = os.path.abspath(sys.argv[1])
WIDTH, HEIGHT, GAP = 630, 900, 10
# Below the menu bar and the find toolbar, in window coordinates.
TAB_BAR_Y = 69
# The middle of the first and of the second tab of a window with short document names.
FIRST_TAB_X, SECOND_TAB_X = 42, 140


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout.strip()


def set_general(home, key, value):
    """Changes one key of the settings file between starts."""
    path = home.settings_path()
    with open(path) as f:
        text = f.read()
    text, n = re.subn(r"(?m)^%s=.*$" % re.escape(key), "%s=%s" % (key, value), text)
    if n == 0:
        text = text.replace("[General]\n", "[General]\n%s=%s\n" % (key, value), 1)
    with open(path, "w") as f:
        f.write(text)


def set_general_when_idle(home, key, value):
    """A running copy writes its whole settings file back when it flushes (after opening a file,
    say), which can take a key changed between starts back: the key is set once the copy's window
    has settled, and set again while a late flush took it back."""
    for _ in range(5):
        settle()
        set_general(home, key, value)
        time.sleep(1)
        with open(home.settings_path()) as f:
            if re.search(r"(?m)^%s=%s$" % (re.escape(key), re.escape(value)), f.read()):
                return True
    return False


def started(home, count):
    return home.log().count("Initialization finished") >= count


def launch(home, count, *args):
    """Starts a copy and waits until `count` copies have finished their start-up."""
    process = subprocess.Popen([PROGRAM] + list(args), env=home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for(lambda: started(home, count), 300)
    time.sleep(0.5)
    return process


def place(window, left):
    xdotool("windowsize", "--sync", window, WIDTH, HEIGHT)
    xdotool("windowmove", "--sync", window, left, 0)
    time.sleep(0.5)


def window_pid(window):
    out = xdotool("getwindowpid", window)
    return int(out) if out.isdigit() else None


def press(window, key):
    """A key for one window: without a window manager the keyboard follows the X input focus,
    which a drag leaves with the copy it started in."""
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--clearmodifiers", key)
    time.sleep(0.4)


def click(x, y, button=1):
    # Without --sync: a move to where the pointer already is would wait for a motion that
    # never comes.
    xdotool("mousemove", x, y, "sleep", 0.1, "click", button)
    time.sleep(0.4)


def mouse_drag(points, hold=0.3):
    """Presses at the first point, moves through the others in small steps and releases at the
    last; the program runs its drag loop while the pointer moves."""
    x0, y0 = points[0]
    xdotool("mousemove", x0, y0)
    time.sleep(hold)
    xdotool("mousedown", 1)
    time.sleep(hold)
    for (xa, ya), (xb, yb) in zip(points, points[1:]):
        for step in range(1, 9):
            xdotool("mousemove", xa + (xb - xa) * step // 8, ya + (yb - ya) * step // 8)
            time.sleep(0.08)
    time.sleep(0.5)
    xdotool("mouseup", 1)
    time.sleep(1.0)


def thumbnail_boxes(shot, left, right):
    """The white page pictures in the thumbnails panel between two screen columns, top to bottom,
    as (left, top, right, bottom)."""
    import numpy
    from PIL import Image
    white = numpy.all(numpy.asarray(Image.open(shot).convert("RGB"))[:, left:right] >= 250, axis=2)
    rows = white.sum(axis=1) > 20
    boxes, top = [], None
    for y, on in enumerate(list(rows) + [False]):
        if on and top is None:
            top = y
        elif not on and top is not None:
            if y - top > 15:
                columns = numpy.where(white[top:y].mean(axis=0) > 0.6)[0]
                if len(columns):
                    boxes.append((left + int(columns.min()), top, left + int(columns.max()) + 1, y))
            top = None
    return boxes


def page_texts(path):
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    return re.findall(r"(Source|Target) page (\d+)", text)


def qpdf_clean(path):
    return subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0


def mailbox(home):
    out = subprocess.run([MAILBOX], env=home.env(), capture_output=True, text=True).stdout.strip()
    return int(out) if re.fullmatch(r"-?\d+", out) else None


def holds_open(pid, path):
    """Whether the process has the file open: the lock holder keeps its lock file open (made
    under a private name and linked into place, so the file is compared, not the name)."""
    folder = "/proc/%d/fd" % pid
    try:
        wanted = os.stat(path)
        for fd in os.listdir(folder):
            try:
                found = os.stat(os.path.join(folder, fd))
            except OSError:
                continue
            if (found.st_dev, found.st_ino) == (wanted.st_dev, wanted.st_ino):
                return True
    except OSError:
        pass
    return False


def two_copies(name, first, second):
    """Starts the copies on their documents and places them side by side; returns
    (home, [(process, window), ...]) or None."""
    home = Home(name, {"General": {"open_one_window": "false", "lock_PDF_file": "true",
                                   "IsMaximizedMainForm": "false", "go_to_moved_page": "true",
                                   # Documents open with their thumbnails shown.
                                   "default PageNavigation": "3"}})
    copies = []
    for n, (paths, left) in enumerate(((first, 0), (second, WIDTH + GAP))):
        process = launch(home, n + 1, paths[0])
        title = os.path.basename(paths[0]) + "-Pardeel"
        wait_for(lambda: window_id(title) is not None, 15)
        window = window_id(title)
        check(window is not None and window_pid(window) == process.pid, "copy %d shows %s" % (n + 1, title))
        if window is None:
            for p, _ in copies:
                p.kill()
            process.kill()
            return None
        place(window, left)
        copies.append((process, window))
    return home, copies


def end_copies(copies):
    for process, _ in copies:
        if process.poll() is None:
            process.kill()
            process.wait(10)


def pages_between_copies():
    """Copy Pages in one copy's thumbnails, Paste Pages in the other's; then a page dragged from one
    copy's thumbnails into the other's. Each saved result holds the pages in order."""
    home = Home("pages_files", {})
    source = os.path.join(home.root, "source.pdf")
    target = os.path.join(home.root, "target.pdf")
    write_text_pdf(source, ["Source page %d" % n for n in range(1, 6)])
    write_text_pdf(target, ["Target page %d" % n for n in range(1, 4)])
    opened = two_copies("pages", [source], [target])
    if opened is None:
        return
    home, copies = opened
    (a_process, a_window), (b_process, b_window) = copies
    try:
        shot = screenshot("pages_start")
        a_thumbs = thumbnail_boxes(shot, 0, WIDTH // 2)
        b_thumbs = thumbnail_boxes(shot, WIDTH + GAP, WIDTH + GAP + WIDTH // 2)
        check(len(a_thumbs) >= 4 and len(b_thumbs) >= 3,
              "both thumbnails panels show their pages (%d and %d found)" % (len(a_thumbs), len(b_thumbs)))
        if len(a_thumbs) < 4 or len(b_thumbs) < 3:
            return

        def centre(box):
            return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2

        # Pages 2 to 4 of the source: a click on page 2, Shift+click on page 4.
        click(*centre(a_thumbs[1]))
        xdotool("keydown", "shift")
        click(*centre(a_thumbs[3]))
        xdotool("keyup", "shift")
        # Copy Pages... is the third entry from the bottom of the thumbnails menu.
        click(*centre(a_thumbs[1]), button=3)
        xdotool("key", "Up", "Up", "Up", "Return")
        time.sleep(0.8)
        # Paste Pages... (second from the bottom) in the other copy, before its page 2.
        click(*centre(b_thumbs[1]))
        click(*centre(b_thumbs[1]), button=3)
        xdotool("key", "Up", "Up", "Return")
        check(wait_for(lambda: window_id(r"\*target.pdf-Pardeel") is not None, 10),
              "the paste marks the other copy's document modified")
        press(b_window, "ctrl+s")
        wait_for(lambda: window_id("target.pdf-Pardeel") is not None, 15)
        expected = [("Target", "1"), ("Source", "2"), ("Source", "3"), ("Source", "4"), ("Target", "2"), ("Target", "3")]
        order = page_texts(target)
        check(order == expected, "the pasted pages arrive in order before page 2: %s" % order)
        check(qpdf_clean(target), "qpdf --check is clean after the paste")

        # A drag of source page 5 onto the upper part of the target's first page.
        time.sleep(0.5)
        shot = screenshot("pages_before_drag")
        a_thumbs = thumbnail_boxes(shot, 0, WIDTH // 2)
        b_thumbs = thumbnail_boxes(shot, WIDTH + GAP, WIDTH + GAP + WIDTH // 2)
        if len(a_thumbs) < 5 or not b_thumbs:
            # The fifth page is below the panel's edge: scroll the source panel to its end.
            click(*centre(a_thumbs[-1]))
            press(a_window, "End")
            shot = screenshot("pages_before_drag")
            a_thumbs = thumbnail_boxes(shot, 0, WIDTH // 2)
        if b_thumbs:
            # The target's thumbnails show its current page, below the pasted ones: go to its
            # first page, and the thumbnails follow.
            click(*centre(b_thumbs[0]))
            press(b_window, "Home")
            shot = screenshot("pages_before_drag")
            a_thumbs = thumbnail_boxes(shot, 0, WIDTH // 2)
            b_thumbs = thumbnail_boxes(shot, WIDTH + GAP, WIDTH + GAP + WIDTH // 2)
        last = a_thumbs[-1]
        click(*centre(last))
        first = b_thumbs[0]
        mouse_drag([centre(last), (centre(last)[0] + 40, centre(last)[1]), (WIDTH + GAP // 2, centre(last)[1]),
                    ((first[0] + first[2]) // 2, first[1] + 4)])
        screenshot("pages_after_drag")
        check(wait_for(lambda: window_id(r"\*target.pdf-Pardeel") is not None, 10),
              "the page dropped from the other copy marks the document modified")
        press(b_window, "ctrl+s")
        wait_for(lambda: window_id("target.pdf-Pardeel") is not None, 15)
        order = page_texts(target)
        check(order == [("Source", "5")] + expected, "the dragged page arrives before page 1: %s" % order)
        check(qpdf_clean(target), "qpdf --check is clean after the page drop")
        check(page_texts(source) == [("Source", str(n)) for n in range(1, 6)], "the source document is unchanged")
        check(window_id(r"\*source.pdf-Pardeel") is None, "the source copy's document is not modified")
    finally:
        end_copies(copies)


def tabs_between_copies():
    """A tab dragged onto the other copy's tab bar opens there and closes here, the mailbox byte is
    0 afterwards and the receiver holds the lock; the last tab dropped in the lower band of its own
    window opens in a new process and the old one ends."""
    home = Home("tabs_files", {})
    one, two, three = (os.path.join(home.root, n) for n in ("one.pdf", "two.pdf", "three.pdf"))
    for path, word in ((one, "Source"), (two, "Target"), (three, "Source")):
        write_text_pdf(path, ["%s page %d" % (word, n) for n in range(1, 3)])
    home = Home("tabs", {"General": {"open_one_window": "true", "lock_PDF_file": "true",
                                     "IsMaximizedMainForm": "false"}})
    # The first copy gets a second tab from a start that hands its file over; then the copies
    # are made to run on their own.
    a_process = launch(home, 1, one)
    subprocess.run([PROGRAM, two], env=home.env(), timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_for(lambda: window_id("two.pdf-Pardeel") is not None, 15), "the first copy shows two tabs")
    check(set_general_when_idle(home, "open_one_window", "false"), "the second copy is set to run on its own")
    b_process = launch(home, 2, three)
    copies = [(a_process, None), (b_process, None)]
    try:
        wait_for(lambda: window_id("three.pdf-Pardeel") is not None, 15)
        a_window, b_window = window_id("two.pdf-Pardeel"), window_id("three.pdf-Pardeel")
        check(a_window is not None and b_window is not None and window_pid(b_window) == b_process.pid,
              "a second copy runs on its own")
        if a_window is None or b_window is None:
            return
        place(a_window, 0)
        place(b_window, WIDTH + GAP)
        screenshot("tabs_start")
        lock_two = two + ".lock"
        check(holds_open(a_process.pid, lock_two), "the first copy holds the lock of two.pdf")

        # The current tab (two.pdf, the second) of the first copy onto the other copy's tab bar.
        start = (SECOND_TAB_X, TAB_BAR_Y)
        mouse_drag([start, (SECOND_TAB_X, TAB_BAR_Y + 60), (WIDTH + GAP + 300, TAB_BAR_Y + 60),
                    (WIDTH + GAP + 300, TAB_BAR_Y)])
        opened = wait_for(lambda: any(window_pid(w) == b_process.pid for w in windows_named("two.pdf-Pardeel")), 15)
        check(opened, "the dropped tab opens in the other copy")
        check(wait_for(lambda: window_id("one.pdf-Pardeel") is not None, 10), "the first copy closes the dragged tab")
        screenshot("tabs_after_move")
        check(wait_for(lambda: holds_open(b_process.pid, lock_two), 10) and not holds_open(a_process.pid, lock_two),
              "the lock of two.pdf belongs to the receiver")
        byte = mailbox(home)
        check(byte == 0, "the mailbox byte is 0 afterwards (%s)" % byte)
        check(a_process.poll() is None and b_process.poll() is None, "both copies still run")

        # The first copy's only tab dropped in the lower band of its own window.
        mouse_drag([(FIRST_TAB_X, TAB_BAR_Y), (FIRST_TAB_X, TAB_BAR_Y + 60), (300, 500)])
        moved = wait_for(lambda: any(window_pid(w) not in (a_process.pid, b_process.pid)
                                     for w in windows_named("one.pdf-Pardeel")), 20)
        check(moved, "the tab dropped in the lower band opens in a new process")
        try:
            code = a_process.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the copy whose last tab left ends with 0 (%s)" % code)
        newcomer = [window_pid(w) for w in windows_named("one.pdf-Pardeel")]
        newcomer = [p for p in newcomer if p and p not in (a_process.pid, b_process.pid)]
        if newcomer:
            check(wait_for(lambda: holds_open(newcomer[0], one + ".lock"), 10), "the new process holds the lock of one.pdf")
        check(mailbox(home) == 0, "the mailbox byte is still 0")
        for pid in newcomer:
            os.kill(pid, 9)
    finally:
        end_copies(copies)


def windows_named(title):
    out = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], capture_output=True, text=True)
    return out.stdout.split()


def main():
    os.makedirs(os.path.abspath(sys.argv[2]), exist_ok=True)
    which = sys.argv[3] if len(sys.argv) > 3 else "all"
    if which in ("pages", "all"):
        pages_between_copies()
    if which in ("tabs", "all"):
        tabs_between_copies()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
