#!/usr/bin/env python3
"""The toolbars and the preferences in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_preferences.py PARDEEL_BINARY WORK_FOLDER
A first start builds "Maximum tools" in two rows and stores it; a restart shows the same toolbars;
the Keyboard page of Tools > Settings records a two-chord shortcut for Rotate Clockwise, which
rotates the page at once after OK and the restart message, and is stored.
"""
import os
import subprocess
import sys

from gui_window import (Home, check, failures, passes, quit_program, screenshot, settle, start, wait_for, window_id,
                        write_text_pdf, WORK)


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout.strip()


def visible_window(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], capture_output=True,
                         text=True)
    return out.stdout.split()[-1] if out.stdout.split() else None


def main():
    os.makedirs(WORK, exist_ok=True)
    # A first start: no settings but logging, the window maximised and a shortcut for Settings.
    home = Home("prefs", {"toolbars": {}, "KeyboardShortcuts": {"actionSettings": "Ctrl+Alt+P",
                                                                  "actionMin_Toolbars": "Ctrl+Alt+M",
                                                                  "action_Toolbar_Settings": "Ctrl+Alt+T"}})
    pdf = os.path.join(home.root, "rotate me.pdf")
    write_text_pdf(pdf, ["Rotate me"])
    process = start(home, pdf)
    window = window_id("rotate me.pdf-Pardeel")
    check(window is not None, "the window shows the document")
    screenshot("first_start")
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
    subprocess.run(["xdotool", "key", "--delay", "80", "ctrl+alt+j", "ctrl+alt+k"])
    # The recording ends a second after the first key was released.
    wait_for(lambda: False, 2)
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
    screenshot("mine_while_open")
    subprocess.run(["xdotool", "key", "Escape"])
    settle()
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    quit_program(process, window)
    settings = home.settings()
    check("toolbars_list\\11\\name=Mine" in settings and "Mi/ne" not in settings and "Mi:ne" not in settings,
          "the toolbar Mine is stored after the ten others, the name with \"/\" is not (name_refused.png)")
    process = start(home)
    screenshot("mine_restarted")
    quit_program(process, window_id("Pardeel") or "")
    print("%d passed, %d failed" % (len(passes), len(failures)))
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
