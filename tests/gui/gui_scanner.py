#!/usr/bin/env python3
"""File > New > From Scanner in the real program under a private X server, with SANE's test
backend (a SANE configuration of the test tree lists only "test").

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_scanner.py PARDEEL_BINARY WORK_FOLDER SANE_CONFIG
The command gets a shortcut in the settings; the dialog takes test:0 (the first device), the feeder
and "All pages", a file name is typed, Return scans; the new tab's file is read with pdfinfo.
"""
import os
import shutil
import subprocess
import sys
import time

PROGRAM = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
SANE = os.path.abspath(sys.argv[3])
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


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


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    root = os.path.join(WORK, "home")
    config = os.path.join(root, "config")
    logs = os.path.join(root, "logs")
    runtime = os.path.join(root, "runtime")
    docs = os.path.join(root, "docs")
    for folder in (config, logs, runtime, docs, os.path.join(config, "Tolvane"), os.path.join(root, "tmp")):
        os.makedirs(folder, exist_ok=True)
    os.chmod(runtime, 0o700)
    device = "ScannerDevices/test_0/"
    with open(os.path.join(config, "Tolvane", "Pardeel 5.conf"), "w") as f:
        f.write("[General]\nfile_logging=true\nlogfiles_path=%s\nIsMaximizedMainForm=true\n" % logs)
        f.write("ExportPagesPath=%s\n" % docs)
        f.write("%ssource=Automatic Document Feeder\n%sresolution=50\n%smode=Gray\n%sallPages=true\n" % (device, device, device, device))
        f.write("\n[KeyboardShortcuts]\nactionFrom_Scanner=Ctrl+Shift+F12\n")
    env = dict(os.environ)
    env.update(HOME=root, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CACHE_HOME=os.path.join(root, "cache"), TMPDIR=os.path.join(root, "tmp"), SANE_CONFIG_DIR=SANE)
    env.pop("QT_QPA_PLATFORM", None)

    def log():
        text = ""
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), errors="replace") as f:
                text += f.read()
        return text

    out = os.path.join(docs, "feeder.pdf")
    process = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: "Initialization finished" in log(), 60), "the program starts")
        check(wait_for(lambda: window_id(".*Pardeel.*") is not None, 60), "its window shows")
        dialog = None
        end = time.time() + 60
        while dialog is None and time.time() < end:
            subprocess.run(["xdotool", "mousemove", "300", "300"])
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+F12"])
            wait_for(lambda: window_id("Scan") is not None, 5)
            dialog = window_id("Scan")
        check(dialog is not None, "the shortcut opens the scanner dialog")
        if dialog is None:
            return 1
        time.sleep(1)
        screenshot("scanner-dialog")
        subprocess.run(["xdotool", "mousemove", "300", "200"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        out = os.path.join(docs, "untitled.pdf")
        check(wait_for(lambda: window_id("Scan") is None, 120), "the scan runs and the dialog closes")
        check(wait_for(lambda: "untitled.pdf" in subprocess.run(["xdotool", "search", "--name", "untitled"],
                                                              capture_output=True, text=True).stdout or
                       window_id(".*untitled.*") is not None, 60), "a tab of the new document opens")
        time.sleep(1)
        screenshot("scanner-done")
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        fields = {l.split(":", 1)[0]: l.split(":", 1)[1].strip() for l in info.splitlines() if ":" in l}
        check(fields.get("Pages") == "10", "the new file has the 10 pages of the feeder: %s" % fields.get("Pages"))
        # 157 x 196 pixels at 50 dpi.
        check(fields.get("Page size", "").startswith("226.08 x 282.24"), "each of the test picture's size: %s" %
              fields.get("Page size"))
        check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0, "qpdf --check is clean")
        leftover = [n for n in os.listdir(os.path.join(root, "tmp")) if n.endswith(".png")]
        check(not leftover, "no page file is left: %s" % leftover)
    finally:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
