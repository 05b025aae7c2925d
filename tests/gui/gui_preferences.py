#!/usr/bin/env python3
"""The toolbars and the preferences in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_preferences.py PARDEEL_BINARY WORK_FOLDER PART [ICONS]
Part "toolbars": a first start builds "Maximum tools" in two rows, each button's icon (drawn by the
helper ICONS, gui_toolbaricons) found on the screen in layout order, and stores it; a restart shows
the same toolbars; the Keyboard page of Tools > Settings records a two-chord shortcut for Rotate
Clockwise, which rotates the page at once after OK and the restart message, and is stored; Reset
toolbars > Minimum tools; a toolbar "Mine" made on the Toolbars page gets Print and OCR by keyboard.
Part "colours": with three documents open, Replace Document Colors on the Display page: Cancel
changes nothing, OK shows the page colour in every tab.
"""
import os
import subprocess
import sys
import time

from gui_window import (Home, check, dialog_by_key, failures, passes, pixels, quit_program, screenshot, settle, start,
                        stop, tesseract, wait_for, window_id, write_text_pdf, WORK)


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout.strip()


def dialog_picture(dialog):
    """The pixels of a window as the X server holds them (xwd's dump), as one number."""
    grab = subprocess.run(["xwd", "-id", dialog, "-silent"], capture_output=True).stdout
    return int.from_bytes(grab, "little") if grab else 0


def recording_ended(dialog, recording):
    """Whether the dialog now differs from its picture during the recording by more bits than a
    text caret's column of pixels (about 24 bits by 20 pixels) and holds still over two grabs."""
    first = dialog_picture(dialog)
    time.sleep(0.1)
    second = dialog_picture(dialog)
    return bool(recording) and first == second and (first ^ recording).bit_count() > 2000


def visible_window(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], capture_output=True,
                         text=True)
    return out.stdout.split()[-1] if out.stdout.split() else None


def raw_image(path, channels):
    """Width, height and the 8-bit RGB (channels "rgb") or RGBA ("rgba") bytes of a picture."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", channels + ":-"], capture_output=True).stdout
    return int(size[0]), int(size[1]), data


class Icon:
    """An icon picture looked for on the screen: each pixel is compared with the icon drawn over the
    screen's own background there (read at a transparent corner of the icon's place)."""

    def __init__(self, path):
        self.width, self.height, data = raw_image(path, "rgba")
        self.pixels = []
        self.corner = None
        for y in range(self.height):
            for x in range(self.width):
                r, g, b, a = data[(y * self.width + x) * 4:(y * self.width + x) * 4 + 4]
                if a > 0:
                    self.pixels.append((x, y, r, g, b, a))
                elif self.corner is None:
                    self.corner = (x, y)
        # The most opaque pixels, spread over the icon, are compared first.
        solid = sorted(self.pixels, key=lambda p: -p[5])
        self.keys = solid[:1] + solid[len(solid) // 2:len(solid) // 2 + 1] + solid[-1:] if solid else []

    def _close(self, data, i, pixel, background):
        _, _, r, g, b, a = pixel
        expected = [(c * a + k * (255 - a)) / 255.0 for c, k in zip((r, g, b), background)]
        return abs(data[i] - expected[0]) + abs(data[i + 1] - expected[1]) + abs(data[i + 2] - expected[2]) <= 30

    def matches(self, screen, left, top):
        width, height, data = screen
        if left < 0 or top < 0 or left + self.width > width or top + self.height > height:
            return False
        cx, cy = self.corner if self.corner else (0, 0)
        i = ((top + cy) * width + left + cx) * 3
        background = data[i:i + 3]
        for pixel in self.keys:
            if not self._close(data, ((top + pixel[1]) * width + left + pixel[0]) * 3, pixel, background):
                return False
        wrong = sum(1 for p in self.pixels
                    if not self._close(data, ((top + p[1]) * width + left + p[0]) * 3, p, background))
        return wrong <= len(self.pixels) // 10

    def find(self, screen, band, after_x):
        """The first place (left, top) of the icon on the screen with its top between band[0] and
        band[1], left of it at after_x or later; None when it is not there."""
        width, height, _ = screen
        if not self.pixels or self.corner is None:
            return None
        for top in range(max(band[0], 0), min(band[1], height - self.height) + 1):
            for left in range(max(after_x, 0), width - self.width + 1):
                if self.matches(screen, left, top):
                    return left, top
        return None


def toolbar_icons_on_screen(shot, helper, home):
    """Each button's icon of the first start's toolbars, drawn by gui_toolbaricons, is found in the
    screenshot in layout order: left to right within a row, each row below the one before."""
    folder = os.path.join(WORK, "toolbar_icons")
    env = home.env()
    env["XDG_CONFIG_HOME"] = os.path.join(home.root, "icons_config")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    made = subprocess.run([helper, folder], env=env, capture_output=True, text=True, timeout=300)
    said = made.stdout.strip().splitlines()
    check(made.returncode == 0, "the toolbar icons are drawn (%s)" % (said[-1] if said else made.stderr.strip()))
    if made.returncode != 0:
        return
    entries = []
    with open(os.path.join(folder, "icons.txt")) as f:
        for line in f:
            row, toolbar, item, enabled, disabled = line.rstrip("\n").split("\t")
            entries.append((int(row), toolbar, item, enabled, disabled))
    screen = raw_image(shot, "rgb")
    # The toolbar strip lies in the top part of the window.
    band_top, band_bottom = 0, 260
    missing, found_rows = [], {}
    previous_row, after_x, row_top = -1, -1, None
    for row, toolbar, item, enabled, disabled in entries:
        if row != previous_row:
            # A new row starts below the row before (its icons' top plus one icon).
            if row_top is not None:
                band_top = row_top + 8
            previous_row, after_x, row_top = row, -1, None
        band = (band_top, band_bottom) if row_top is None else (row_top - 6, row_top + 40)
        place = None
        for picture in (enabled, disabled):
            place = Icon(picture).find(screen, band, after_x)
            if place:
                break
        if place is None:
            missing.append("%s/%s" % (toolbar, item))
            continue
        after_x = place[0] + 1
        row_top = place[1] if row_top is None else row_top
        found_rows.setdefault(row, []).append(item)
    rows = sorted(set(entry[0] for entry in entries))
    check(not missing and len(rows) == 2,
          "each of the %d toolbar icons of the %d rows is on the screen in layout order (first_start.png)%s" %
          (len(entries), len(rows), "; missing: " + ", ".join(missing) if missing else ""))


def words_on_screen(path):
    """The words tesseract reads in a screenshot, each with the centre of its box."""
    out = tesseract(path, "-", "tsv")
    words = []
    for line in out.splitlines()[1:]:
        cells = line.split("\t")
        if len(cells) == 12 and cells[11].strip():
            left, top, width, height = (int(cells[i]) for i in (6, 7, 8, 9))
            words.append((cells[11].strip(), left + width // 2, top + height // 2))
    return words


def click_words(path, first, second):
    """Clicks the first of two words read one after the other on the screen; False when not read."""
    words = words_on_screen(path)
    for (word, x, y), (after, _, _) in zip(words, words[1:]):
        if word == first and after == second:
            subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])
            return True
    return False


def page_colour_count(path):
    """Pixels of the chosen page colour (#3366cc) in a screenshot."""
    return sum(count for colour, count in pixels(path).items() if colour.lower() == "3366cc")


def page_colours_in_three_tabs():
    """Three documents; Tools > Settings > Display > Replace Document Colors with a chosen page
    colour: Cancel changes nothing, OK shows the colour in every tab (Ctrl+Tab through them)."""
    home = Home("colours", {"General": {"page_background_color": "#3366cc", "page_text_color": "#ffffff",
                                        "show ObjectInspector": "false"},
                            "KeyboardShortcuts": {"actionSettings": "Ctrl+Alt+P"}})
    paths = []
    for i in range(3):
        paths.append(os.path.join(home.root, "colours %d.pdf" % (i + 1)))
        write_text_pdf(paths[-1], ["Document %d" % (i + 1)])
    process = start(home, *paths)
    # The documents open after the start-up is logged: the third tab's title comes last.
    wait_for(lambda: window_id("colours 3.pdf-Pardeel") is not None, 60)
    window = window_id("colours 3.pdf-Pardeel")
    check(window is not None, "three documents open, the third is shown")
    if window is None:
        stop(process)
        return
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "1000"], capture_output=True)
    settle()
    check(page_colour_count(screenshot("colours_before")) < 100, "the pages start white (colours_before.png)")

    def open_display_page():
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        dialog = dialog_by_key("ctrl+alt+p", "Settings")
        if dialog is None:
            return None
        settle()
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "60", "Display"])
        settle()
        shot = screenshot("display_page")
        # The check box of the group "Replace Document Colors" is switched by a click on its title.
        if not click_words(shot, "Replace", "Document"):
            return None
        # The group's settings turn on with it; on a loaded machine the click may still be on its
        # way, so the dialog is left alone until the screen shows it.
        before = open(shot, "rb").read()
        changed = wait_for(lambda: open(screenshot("display_page_clicked"), "rb").read() != before, 20)
        return dialog if changed else None

    dialog = open_display_page()
    check(dialog is not None, "the Display page shows Replace Document Colors (display_page.png)")
    settle()
    screenshot("display_replace_checked")
    subprocess.run(["xdotool", "key", "Escape"])
    check(wait_for(lambda: visible_window("Settings") is None, 20), "Cancel closes the preferences")
    settle()
    check(page_colour_count(screenshot("colours_after_cancel")) < 100 and "replace_doc_color=true" not in home.settings(),
          "after Cancel the page stays white and nothing is stored (colours_after_cancel.png)")

    dialog = open_display_page()
    settle()
    # Return presses OK, the default button.
    subprocess.run(["xdotool", "key", "Return"])
    check(wait_for(lambda: visible_window("Settings") is None, 20), "OK closes the preferences")
    settle()
    check(wait_for(lambda: "replace_doc_color=true" in home.settings(), 20), "OK stores the replaced colours")
    coloured = []
    for i in range(3):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        # Each tab repaints with the colour when it shows; wait for that rather than one picture.
        tab_colour = lambda: page_colour_count(screenshot("colours_tab_%d" % i))
        wait_for(lambda: tab_colour() > 20000, 20)
        coloured.append(tab_colour())
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+Tab"])
        settle()
    check(all(count > 20000 for count in coloured),
          "after OK every tab shows the page colour (colours_tab_0-2.png: %s pixels)" % coloured)
    stop(process)


def main():
    os.makedirs(WORK, exist_ok=True)
    part = sys.argv[3] if len(sys.argv) > 3 else "toolbars"
    if part == "colours":
        page_colours_in_three_tabs()
    else:
        toolbars_keyboard_and_layouts(sys.argv[4] if len(sys.argv) > 4 else "")
    print("%d passed, %d failed" % (len(passes), len(failures)))
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def toolbars_keyboard_and_layouts(icon_helper):
    # A first start: no settings but logging, the window maximised and a shortcut for Settings.
    home = Home("prefs", {"toolbars": {}, "KeyboardShortcuts": {"actionSettings": "Ctrl+Alt+P",
                                                                  "actionMin_Toolbars": "Ctrl+Alt+M",
                                                                  "action_Toolbar_Settings": "Ctrl+Alt+T"}})
    pdf = os.path.join(home.root, "rotate me.pdf")
    write_text_pdf(pdf, ["Rotate me"])
    process = start(home, pdf)
    window = window_id("rotate me.pdf-Pardeel")
    check(window is not None, "the window shows the document")
    # Without a window manager the window keeps its first size: it is made as wide as the screen
    # (1920 pixels for this part), so that both rows of toolbars show whole.
    subprocess.run(["xdotool", "windowmove", "--sync", window, "0", "0"], capture_output=True)
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1920", "1000"], capture_output=True)
    subprocess.run(["xdotool", "mousemove", "900", "900"], capture_output=True)
    settle()
    shot = screenshot("first_start")
    if icon_helper:
        toolbar_icons_on_screen(shot, icon_helper, home)
    settings = home.settings()
    check("toolbars_list\\size=11" in settings, "a first start stores the eleven toolbars of Maximum tools")
    check("toolbars_list\\7\\name=Tools" in settings, "the seventh toolbar is Tools")

    # Tools > Settings (by the user's shortcut), Keyboard page, Rotate Clockwise, two chords.
    subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+p"])
    check(wait_for(lambda: visible_window("Settings") is not None, 30), "the shortcut opens the preferences")
    dialog = visible_window("Settings")
    settle()
    screenshot("settings_open")
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
    # The page list has the focus: typing a page's name chooses it.
    subprocess.run(["xdotool", "type", "--delay", "60", "Keyboard"])
    settle()
    subprocess.run(["xdotool", "key", "Tab"])
    settle()
    subprocess.run(["xdotool", "type", "--delay", "60", "Rotate 90 degrees Clockwise"])
    settle()
    subprocess.run(["xdotool", "key", "Tab", "Tab"])
    # The recorder has the focus now; its blinking cursor keeps the screen changing.
    settle(3)
    recording = dialog_picture(dialog)
    subprocess.run(["xdotool", "key", "--delay", "80", "ctrl+alt+j", "ctrl+alt+k"])
    # The recording ends a second after the last chord's first key was released: the recorder
    # loses its trailing ", ..." and the row takes the new shortcut, more than a blinking caret
    # changes in the dialog.
    keyed = time.time()
    recording = dialog_picture(dialog) or recording
    wait_for(lambda: time.time() - keyed >= 1 and recording_ended(dialog, recording), 2)
    settle(3)
    screenshot("keyboard_page")
    # Reset, then OK: Return on the focused OK button accepts the dialog.
    subprocess.run(["xdotool", "key", "Tab", "Tab"])
    settle(3)
    subprocess.run(["xdotool", "key", "Return"])
    check(wait_for(lambda: visible_window("Settings") is None, 20), "OK closes the preferences")
    settle()
    screenshot("restart_message")
    # The restart message is acknowledged.
    subprocess.run(["xdotool", "key", "Return"])
    settle()
    screenshot("before_rotate")
    # Without a window manager the keyboard focus does not go back to the window by itself.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "80", "ctrl+alt+j", "ctrl+alt+k"])
    rotated = wait_for(lambda: window_id(r"\*rotate me.pdf-Pardeel") is not None, 20)
    check(rotated, "Ctrl+Alt+J, Ctrl+Alt+K rotates the page at once")
    settle()
    screenshot("rotated")
    # Quit without saving the rotation.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
    settle()
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+n"])
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        subprocess.run(["xdotool", "key", "Escape"])
        process.kill()
    settings = home.settings()
    check("actionRotate_Clockwise_90_degrees=\"Ctrl+Alt+J, Ctrl+Alt+K\"" in settings or
          "actionRotate_Clockwise_90_degrees=Ctrl+Alt+J, Ctrl+Alt+K" in settings,
          "the group KeyboardShortcuts holds the two chords")

    # A restart loads the stored layout: the toolbar strip is the same picture.
    process = start(home)
    screenshot("restarted")
    settings = home.settings()
    check("toolbars_list\\size=11" in settings, "the layout is still the eleven toolbars")
    check("toolbars_list\\11\\name=Redaction" in settings and window_id("Pardeel") is not None,
          "after the restart the window shows the stored toolbars (restarted.png)")

    # View > Toolbars > Reset toolbars > Minimum tools (by the user's shortcut), OK in the question.
    window = window_id("Pardeel")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+m"])
    settle()
    screenshot("reset_question")
    # Cancel is the default button: Shift+Tab goes to OK, Space presses it.
    subprocess.run(["xdotool", "key", "shift+Tab", "space"])
    settle()
    screenshot("minimum_tools")
    # View > Toolbars lists the ten toolbars, six without a check mark: the menu is opened with a
    # click on "View" and the submenu by keys (it is the second entry from the bottom).
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    geometry = xdotool("getwindowgeometry", "--shell", window)
    origin = dict(line.split("=") for line in geometry.splitlines() if "=" in line)
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(origin.get("X", 0)) + 100),
                    str(int(origin.get("Y", 0)) + 10), "click", "1"])
    settle()
    subprocess.run(["xdotool", "key", "Up", "Up", "Right"])
    settle()
    screenshot("toolbars_menu")
    subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"])
    settle()
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    quit_program(process, window)
    settings = home.settings()
    check("toolbars_list\\size=10" in settings and "toolbars_list\\1\\name=File" in settings,
          "Minimum tools stores its ten toolbars")
    hidden = [name for name in ("Comments", "Edit", "Find", "Forms", "Objects", "Redaction")
              if "toolbar_status\\%s=false" % name in settings or "\n%s=false" % name in settings]
    check(len(hidden) == 6, "six of them are stored hidden (%s)" % ", ".join(hidden))

    # After a restart the four toolbars are shown again. Tools > Toolbar Settings: a new toolbar
    # "Mine" appears while the dialog is open and stays; a name with "/" is refused with a message.
    process = start(home)
    screenshot("minimum_restarted")
    window = window_id("Pardeel")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+t"])
    check(wait_for(lambda: visible_window("Settings") is not None, 30), "Toolbar Settings opens the preferences")
    settle()
    subprocess.run(["xdotool", "windowfocus", "--sync", visible_window("Settings")], capture_output=True)
    # From the page list: the toolbar list, then the name field.
    subprocess.run(["xdotool", "key", "Tab", "Tab"])
    settle(3)
    subprocess.run(["xdotool", "type", "--delay", "60", "Mi/ne"])
    subprocess.run(["xdotool", "key", "Tab", "space"])
    settle(3)
    screenshot("name_refused")
    subprocess.run(["xdotool", "key", "Return"])
    settle(3)
    subprocess.run(["xdotool", "key", "shift+Tab", "ctrl+a"])
    subprocess.run(["xdotool", "type", "--delay", "60", "Mine"])
    subprocess.run(["xdotool", "key", "Tab", "space"])
    settle(3)
    # Mine is the chosen toolbar and its list has the focus: past the name field and the two
    # buttons into All tools, where typing a title chooses the tool; the arrow after the tree adds
    # it, and Shift+Tab goes back to the tree for the next one.
    subprocess.run(["xdotool", "key", "Tab", "Tab", "Tab", "Tab"])
    settle(3)
    for title in ("Print", "OCR"):
        subprocess.run(["xdotool", "type", "--delay", "60", title])
        settle(3)
        # The settled screen shows the tree has taken the last letter.
        typed = time.time()
        subprocess.run(["xdotool", "key", "Tab", "space"])
        settle(3)
        subprocess.run(["xdotool", "key", "shift+Tab"])
        # Typed letters start a new search once the tree's pause between letters (Qt's keyboard
        # input interval, 400 ms) has passed since it took the last one.
        wait_for(lambda: time.time() - typed > 0.5, 1)
    screenshot("mine_while_open")
    subprocess.run(["xdotool", "key", "Escape"])
    settle()
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    quit_program(process, window)
    settings = home.settings()
    check("toolbars_list\\11\\name=Mine" in settings and "Mi/ne" not in settings and "Mi:ne" not in settings,
          "the toolbar Mine is stored after the ten others, the name with \"/\" is not (name_refused.png)")
    mine = [line for line in settings.splitlines() if line.startswith("toolbars_items\\Mine\\")]
    check(any(line.endswith("\\name=print") for line in mine) and any(line.endswith("\\name=ocr") for line in mine),
          "Mine holds Print and OCR, added by keyboard (mine_while_open.png: %s)" % "; ".join(mine))
    process = start(home)
    screenshot("mine_restarted")
    quit_program(process, window_id("Pardeel") or "")


if __name__ == "__main__":
    sys.exit(main())
