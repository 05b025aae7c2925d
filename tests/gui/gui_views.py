#!/usr/bin/env python3
"""The view history and the single instance in the real program under private X servers.

Run as: xvfb-private.py -s "-screen 0 1280x1024x24" python3 gui_views.py PARDEEL_BINARY WORK_FOLDER PART [XVFB_PRIVATE]
PART is "history" (Previous View is off after opening, on once the user changes the view, and
brings back the views the user had) or "instances" (a start on another display with another home
opens its own window there; a start on the same display hands its file to the running window,
which shows it in a second tab). XVFB_PRIVATE, for "instances", is the script that runs the
program on a second X server of its own.
Every step waits for what it needs (a window, a settled screen, a log line), never a fixed time.
"""
import os
import shutil
import subprocess
import sys

import gui_window as g

# The toolbar holds the find field and the Previous View button only, so that the button's
# state is the only thing that changes in the toolbar strip.
TOOLBAR = {
    "toolbars_list\\1\\name": "Find", "toolbars_list\\size": "1",
    "toolbars_items\\Find\\single_toolbar_items\\1\\name": "find_line_edit",
    "toolbars_items\\Find\\single_toolbar_items\\1\\category": "find_line_edit",
    "toolbars_items\\Find\\single_toolbar_items\\2\\name": "previous_view",
    "toolbars_items\\Find\\single_toolbar_items\\2\\category": "view",
    "toolbars_items\\Find\\single_toolbar_items\\size": "2"}
SHORTCUTS = {"actionPrevious_View": "Ctrl+Alt+B", "actionNext_Page": "Ctrl+Alt+Down", "actionZoom_In": "Ctrl+Alt+I"}
SAMPLE = ("004-pdflatex-4-pages", "pdflatex-4-pages.pdf")


def corpus_copy(home, name):
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs, exist_ok=True)
    path = os.path.join(docs, name)
    shutil.copy(os.path.join(g.CORPUS, *SAMPLE), path)
    return path


def window_box(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    geo = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return tuple(int(geo.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


class Screen:
    """The window's toolbar strip (the button's state) and the rest below it (the page view and
    the status bar: the page shown, its zoom and its place), each as raw pixels."""

    def __init__(self, window, name):
        from PIL import Image
        x, y, w, h = window_box(window)
        self.path = g.screenshot(name)
        picture = Image.open(self.path).convert("RGB")
        # The menu bar, then the toolbar row with the find field and the button.
        self.toolbar = picture.crop((x, y + 26, x + w, y + 66)).tobytes()
        self.view = picture.crop((x, y + 70, x + w, y + h)).tobytes()
        self.box = g.page_box(self.path)


def settled_screen(window, name):
    # The view history records a view once it has held for a moment: the screen settles after it.
    g.settle()
    return Screen(window, name)


def history():
    home = g.Home("history", {"General": {"default PageZoom": "3", "show ObjectInspector": "false", "main-version": "5986"},
                              "toolbars": dict(TOOLBAR), "KeyboardShortcuts": dict(SHORTCUTS)})
    path = corpus_copy(home, "four pages.pdf")
    process = g.start(home, path)
    title = "four pages.pdf-Pardeel"
    g.check(g.wait_for(lambda: g.window_id(title) is not None, 300), "the document opens in the window")
    window = g.window_id(title)
    if window is None:
        process.kill()
        return
    opened = settled_screen(window, "history_opened")
    g.check(opened.box is not None, "the page shows after opening")
    # Previous View right after opening changes nothing: there is no view to go back to.
    g.keys(window, "ctrl+alt+b")
    still = settled_screen(window, "history_previous_at_open")
    g.check(still.view == opened.view and still.toolbar == opened.toolbar,
            "Previous View right after opening leaves the view as it opened")
    # The user goes to page 3: the button comes on.
    g.keys(window, "ctrl+alt+Down", "ctrl+alt+Down")
    page3 = settled_screen(window, "history_page3")
    g.check(page3.view != opened.view, "Next Page twice shows another page")
    g.check(page3.toolbar != opened.toolbar, "Previous View is on once the user has turned the page "
                                             "(it was off after opening: the toolbar strip changed)")
    g.keys(window, "ctrl+alt+i")
    zoomed = settled_screen(window, "history_zoomed")
    g.check(zoomed.box != page3.box, "Zoom In changes the page's size on the screen (%s, %s)"
            % (page3.box, zoomed.box))
    g.check(zoomed.toolbar == page3.toolbar, "Previous View stays on after Zoom In")
    # Back: page 3 at the zoom the document opened with, then the pages before it, and the button off.
    g.keys(window, "ctrl+alt+b")
    back = settled_screen(window, "history_back_page3")
    g.check(back.view == page3.view, "Previous View brings back page 3 at the opening zoom (%s, was %s)"
            % (back.box, page3.box))
    # Each page turn held for a moment is a view of its own: page 2, then page 1.
    g.keys(window, "ctrl+alt+b")
    page2 = settled_screen(window, "history_back_page2")
    g.check(page2.view not in (page3.view, opened.view) and page2.toolbar == page3.toolbar,
            "Previous View again brings back page 2, the button still on")
    g.keys(window, "ctrl+alt+b")
    first = settled_screen(window, "history_back_opened")
    g.check(first.view == opened.view, "Previous View a third time brings back page 1 as it opened (%s, was %s), "
            "not a zoom of a moment during opening" % (first.box, opened.box))
    g.check(first.toolbar == opened.toolbar, "Previous View is off again at the view the document opened with")
    g.check(g.quit_program(process, window) == 0, "Ctrl+Q ends the program")


def windows_on(display, title):
    """The visible windows of that title on an X display."""
    env = dict(os.environ, DISPLAY=display)
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], env=env,
                         capture_output=True, text=True).stdout
    return out.split()


def start_on_own_display(home, path, name):
    """Starts the program with a file on an X server of its own (run by the same script as the
    test's); returns the runner and the display, once the server is up."""
    said = os.path.join(home.root, name + ".display")
    # What the program and its server say goes to a file beside the home, for the check's message.
    with open(os.path.join(home.root, name + ".stderr"), "wb") as errors:
        runner = subprocess.Popen([XVFB_PRIVATE, "-s", "-screen 0 1280x1024x24", "/bin/sh", "-c",
                                   'printf "%s" "$DISPLAY" > "$0.part" && mv "$0.part" "$0" && exec "$1" "$2"',
                                   said, g.PROGRAM, path], env=home.env(), stdout=subprocess.DEVNULL,
                                  stderr=errors)
    g.wait_for(lambda: os.path.exists(said) or runner.poll() is not None, 300)
    display = open(said).read().strip() if os.path.exists(said) else None
    return runner, display


def instances():
    first_home = g.Home("first", {"General": {"show ObjectInspector": "false"}})
    opened = corpus_copy(first_home, "first.pdf")
    first = g.start(first_home, opened)
    here = os.environ["DISPLAY"]
    g.check(g.wait_for(lambda: windows_on(here, "first.pdf-Pardeel"), 300), "the first start shows its window")
    window = g.window_id("first.pdf-Pardeel")
    if window is None:
        first.kill()
        return
    # Another user session: another display, another home and runtime folder; then the same
    # user's runtime folder on another display.
    other_home = g.Home("other", {"General": {"show ObjectInspector": "false"}})
    shared_runtime = g.Home("shared", {"General": {"show ObjectInspector": "false"}})
    shared_runtime.runtime = first_home.runtime
    for label, home in (("another home and runtime folder", other_home),
                        ("the first start's runtime folder", shared_runtime)):
        path = corpus_copy(home, "elsewhere.pdf")
        runner, display = start_on_own_display(home, path, "second")
        g.check(display is not None and display != here, "a second X server runs (%s)" % display)
        if display is None:
            g.stop(runner)
            continue
        shown = g.wait_for(lambda: windows_on(display, "elsewhere.pdf-Pardeel") or runner.poll() is not None, 300)
        opened = shown and bool(windows_on(display, "elsewhere.pdf-Pardeel"))
        said_errors = ""
        if not opened:
            with open(os.path.join(home.root, "second.stderr"), "rb") as errors:
                said_errors = errors.read().decode(errors="replace")[-2000:]
        g.check(opened, "a start on another display with %s opens its own window there (exit %s)%s"
                % (label, runner.poll(), "; it said: " + said_errors if said_errors else ""))
        g.check("Message received" not in first_home.log(), "the first window received nothing (%s)" % label)
        g.check(not windows_on(here, "elsewhere.pdf-Pardeel"), "no window for the file on the first display")
        g.stop(runner)
    # The same display and session: the file goes to the running window, in a second tab.
    second = corpus_copy(first_home, "second.pdf")
    handed = subprocess.run([g.PROGRAM, second], env=first_home.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=300)
    g.check(handed.returncode == 0, "a second start on the same display ends with 0")
    g.check(g.wait_for(lambda: "Message received: " + second in first_home.log(), 60),
            "the running window receives the file")
    g.check(g.wait_for(lambda: windows_on(here, "second.pdf-Pardeel"), 120), "the running window shows the file")
    g.check(len(windows_on(here, ".*Pardeel")) == 1, "one window on the display: %s" % windows_on(here, ".*Pardeel"))
    # Two tabs: Ctrl+Tab goes to the first document and back.
    g.keys(window, "ctrl+Tab")
    g.check(g.wait_for(lambda: windows_on(here, "first.pdf-Pardeel"), 60), "Ctrl+Tab shows the first document")
    g.keys(window, "ctrl+Tab")
    g.check(g.wait_for(lambda: windows_on(here, "second.pdf-Pardeel"), 60),
            "Ctrl+Tab again shows the second: two tabs in one window")
    g.check(g.quit_program(first, window) is not None, "Ctrl+Q ends the program")


XVFB_PRIVATE = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None


def main():
    os.makedirs(g.WORK, exist_ok=True)
    parts = {"history": history, "instances": instances}
    for name in sys.argv[3:4] or list(parts):
        parts[name]()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures or not g.passes else 0


if __name__ == "__main__":
    sys.exit(main())
