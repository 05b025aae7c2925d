#!/usr/bin/env python3
"""Pages to Excel and Pages to Word in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_export.py PARDEEL_BINARY WORK_FOLDER CORPUS
A shortcut for each command is set in the settings group "KeyboardShortcuts"; the path is typed
into the dialog's file field and Return presses Export. The progress dialog is caught in a
screenshot, the files are read with openpyxl and python-docx, and a stub xdg-open records what the
program hands to the default application.
"""
import os
import shutil
import subprocess
import sys
import time

PROGRAM = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
CORPUS = os.path.abspath(sys.argv[3])
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


class Home:
    """A private home with its settings, log folder and a stub xdg-open first on PATH."""

    def __init__(self, name, shortcuts):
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
        with open(os.path.join(self.config, "Tolvane", "Pardeel 5.conf"), "w") as f:
            f.write("[General]\nfile_logging=true\nlogfiles_path=%s\nIsMaximizedMainForm=true\n" % self.logs)
            f.write("\n[KeyboardShortcuts]\n")
            for action, keys in shortcuts.items():
                f.write("%s=%s\n" % (action, keys))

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

    def opened_paths(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            # Paths or file URLs, as the desktop services hand them over.
            return [line.strip()[7:] if line.startswith("file://") else line.strip() for line in f if line.strip()]


def wait_for(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def screenshot(name):
    path = os.path.join(WORK, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def run_export(home, pdf, key, title, out):
    process = subprocess.Popen([PROGRAM, pdf], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: "Initialization finished" in home.log(), 60), "the program starts with " + pdf)
        check(wait_for(lambda: window_id(".*Pardeel.*") is not None, 60), "its window shows")
        dialog = None
        # The shortcut is pressed until the dialog is there (the window may still be loading pages).
        end = time.time() + 60
        while dialog is None and time.time() < end:
            main = window_id(".*Pardeel.*")
            if main:
                # Without a window manager the keyboard follows the pointer.
                subprocess.run(["xdotool", "mousemove", "300", "300"])
                subprocess.run(["xdotool", "key", "--clearmodifiers", key])
            wait_for(lambda: window_id(title) is not None, 5)
            dialog = window_id(title)
        check(dialog is not None, "the shortcut opens \"%s\"" % title)
        if dialog is None:
            return None
        subprocess.run(["xdotool", "mousemove", "400", "60"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        subprocess.run(["xdotool", "type", "--delay", "20", out])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        seen = wait_for(lambda: window_id("Pardeel") is not None and window_id(title) is None, 60)
        shot = screenshot(os.path.basename(out) + "-progress") if seen else None
        wait_for(lambda: os.path.exists(out) and home.opened_paths(), 600)
        return shot
    finally:
        process.terminate()
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()


def main():
    os.makedirs(WORK, exist_ok=True)
    fonts = os.path.join(CORPUS, "pdfjs", "standard_fonts.pdf")
    home = Home("excel", {"actionExportToExcel": "Ctrl+Shift+F9"})
    book = os.path.join(home.root, "fonts.xlsx")
    shot = run_export(home, fonts, "ctrl+shift+F9", "Export to Excel", book)
    check(shot is not None, "the progress dialog was on screen: %s" % shot)
    check(os.path.exists(book), "the workbook was written")
    if os.path.exists(book):
        names = subprocess.run(["/usr/bin/python3", "-c", "import openpyxl,sys; print(' '.join(openpyxl.load_workbook("
                                "sys.argv[1]).sheetnames))", book], capture_output=True, text=True).stdout.split()
        check(names == ["Table%d" % i for i in range(1, 15)], "the workbook holds Table1..Table14: %s" % names)
    check(book in home.opened_paths(), "xdg-open received the workbook: %s" % home.opened_paths())

    excerpt = os.path.join(WORK, "freeculture-20.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", os.path.join(CORPUS, "pdfjs", "freeculture.pdf"), "1-20", "--",
                    excerpt], check=True)
    home = Home("word", {"actionExportToWord": "Ctrl+Shift+F10"})
    document = os.path.join(home.root, "culture.docx")
    run_export(home, excerpt, "ctrl+shift+F10", "Export to Word", document)
    check(os.path.exists(document), "the Word file was written")
    if os.path.exists(document):
        sections = subprocess.run(["/usr/bin/python3", "-c", "import docx,sys; print(len(docx.Document(sys.argv[1]).sections))",
                                   document], capture_output=True, text=True).stdout.strip()
        check(sections == "20", "python-docx opens it with 20 sections: %s" % sections)
    check(document in home.opened_paths(), "xdg-open received the Word file")
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
