#!/usr/bin/env python3
"""Printing from the real program to a CUPS queue of a print server the test starts for itself.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_cupsqueue.py PARDEEL_BINARY WORK_FOLDER PPD
A CUPS scheduler runs on a socket in a temporary folder with its configuration, spool and logs
there (never the machine's), with one queue "pdftest" (PPD: US Letter by default, one side only)
that writes each job into a file. The program, pointed at it by CUPS_SERVER, opens a six-page
document; Ctrl+P shows the print dialog on "pdftest" (a screenshot is kept), Save stores the
settings as the preset "Queue", Print sends six Letter sheets to the queue, and the preset prints
them again through its shortcut (given in "KeyboardShortcuts") without a dialog. Exits 77
(skipped) when the scheduler is not installed or does not start.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
import gui_window as g  # noqa: E402
from gui_window import Home, check, wait_for, window_id  # noqa: E402
from gui_print import keys, pages_of, write_document  # noqa: E402

SKIPPED = 77
QUEUE = "pdftest"
PPD = os.path.abspath(sys.argv[3])


def tool(name):
    for folder in ("/usr/sbin", "/sbin", "/usr/bin"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return None


class PrivateCups:
    """The scheduler with every folder in a temporary folder of its own (short, so that the socket's
    path fits); jobs of queue Q are written to out/Q.pdf there."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="cups-")
        self.socket = os.path.join(self.base, "cups.sock")
        self.process = None

    def start(self):
        cupsd, exec_helper = tool("cupsd"), "/usr/lib/cups/daemon/cups-exec"
        if not cupsd or not tool("lpadmin") or not tool("lpstat") or not os.path.exists(exec_helper):
            self.stop()
            return "the CUPS scheduler and its tools (cups-daemon, cups-client) are not installed"
        for sub in ("root", "spool/tmp", "cache", "state", "log", "bin/filter", "bin/daemon", "out"):
            os.makedirs(os.path.join(self.base, sub))
        # Filters run as the print user when the scheduler runs as root: it must reach them.
        os.chmod(self.base, 0o755)
        passpdf = os.path.join(self.base, "bin/filter/passpdf")
        with open(passpdf, "w") as f:
            f.write('#!/bin/sh\nif [ -n "$6" ]; then exec cat "$6"; else exec cat; fi\n')
        os.chmod(passpdf, 0o755)
        os.symlink(exec_helper, os.path.join(self.base, "bin/daemon/cups-exec"))
        b = self.base
        with open(os.path.join(b, "root/cupsd.conf"), "w") as f:
            f.write("Listen %s\nBrowsing No\nBrowseLocalProtocols none\nDefaultAuthType None\nWebInterface No\n"
                    "LogLevel info\n<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"
                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n" % self.socket)
        with open(os.path.join(b, "root/cups-files.conf"), "w") as f:
            f.write("ServerRoot {0}/root\nRequestRoot {0}/spool\nTempDir {0}/spool/tmp\nCacheDir {0}/cache\n"
                    "StateDir {0}/state\nErrorLog {0}/log/error_log\nAccessLog {0}/log/access_log\n"
                    "PageLog {0}/log/page_log\nDataDir /usr/share/cups\nServerBin {0}/bin\nFileDevice Yes\n"
                    "SystemGroup root\n".format(b))
        self.process = subprocess.Popen([cupsd, "-f", "-c", b + "/root/cupsd.conf", "-s", b + "/root/cups-files.conf"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["CUPS_SERVER"] = self.socket
        up = wait_for(lambda: self.process.poll() is not None or "is running" in self.run("lpstat", "-r"), 60)
        if not up or self.process.poll() is not None:
            self.stop()
            return "cupsd did not come up: " + self.log_tail()
        return None

    def run(self, name, *args):
        result = subprocess.run([tool(name)] + list(args), capture_output=True, text=True, timeout=300)
        return result.stdout + result.stderr

    def out(self, queue):
        return os.path.join(self.base, "out", queue + ".pdf")

    def add_queue(self, queue, *options):
        args = ["-p", queue, "-v", "file://" + self.out(queue), "-P", PPD, "-E"]
        for option in options:
            args += ["-o", option]
        return self.run("lpadmin", *args)

    def idle(self, queue):
        return self.run("lpstat", "-o", queue).strip() == ""

    def log_tail(self):
        try:
            with open(os.path.join(self.base, "log/error_log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        shutil.rmtree(self.base, ignore_errors=True)


def click_in(window, x, y):
    """Clicks at a point of the window (its size is fixed, so its controls stay in place)."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    geometry = dict(line.split("=", 1) for line in out.split() if "=" in line)
    subprocess.run(["xdotool", "mousemove", str(int(geometry.get("X", 0)) + x), str(int(geometry.get("Y", 0)) + y),
                    "click", "1"])


def colour_at(png, fx, fy):
    from PIL import Image
    image = Image.open(png).convert("RGB")
    return image.getpixel((int(fx * (image.width - 1)), int(fy * (image.height - 1))))


def near(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_job(cups, label):
    """Waits for the queue's job and checks its six Letter sheets; removes the job file after."""
    out = cups.out(QUEUE)
    done = wait_for(lambda: os.path.exists(out) and cups.idle(QUEUE) and pages_of(out) > 0, 120)
    check(done, label + ": the queue wrote the job")
    if not done:
        print(cups.log_tail())
        return
    check(pages_of(out) == 6, label + ": six sheets: %d" % pages_of(out))
    info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
    check("612 x 792 pts (letter)" in info, label + ": Letter sheets")
    prefix = os.path.join(WORK_FOLDER, "sheet")
    subprocess.run(["pdftoppm", "-r", "20", "-png", "-f", "4", "-l", "4", "-singlefile", out, prefix])
    # The fourth page: its top-left quarter orange, bottom-right yellow.
    check(near(colour_at(prefix + ".png", 0.2, 0.3), (255, 128, 0)) and
          near(colour_at(prefix + ".png", 0.8, 0.7), (255, 255, 0)), label + ": the sheet shows the page's colours")
    os.remove(out)


def main():
    os.makedirs(WORK_FOLDER, exist_ok=True)
    cups = PrivateCups()
    why = cups.start()
    if why:
        print("skipped: no private print server: " + why)
        return SKIPPED
    try:
        output = cups.add_queue(QUEUE, "PageSize=Letter")
        check(QUEUE in cups.run("lpstat", "-p"), "the private queue exists " + output)
        # The last print's settings chose all pages; the printer is not named there, so the dialog
        # opens on the first printer, the queue, with its paper. The preset the shortcut names is
        # saved in the dialog.
        home = Home("home", {"PrintDefault": {"AllPages": "true"}, "KeyboardShortcuts": {"Queue": "Ctrl+Shift+F7"}})
        document = os.path.join(home.root, "six.pdf")
        write_document(document)
        process = g.launch(home, [document])
        try:
            dialog = g.dialog_by_key("ctrl+p", "Print")
            check(dialog is not None, "Ctrl+P opens the print dialog")
            time.sleep(1)
            shot = os.path.join(WORK_FOLDER, "print-dialog-queue.png")
            subprocess.run(["import", "-window", "root", shot])
            print("screenshot: " + shot)
            # Save (next to the preset list) names the settings "Queue", then Print.
            click_in(dialog, 372, 86)
            check(wait_for(lambda: window_id("Save Settings") is not None, 30), "Save asks for a name")
            subprocess.run(["xdotool", "type", "--delay", "20", "Queue"])
            subprocess.run(["xdotool", "key", "Return"])
            check(wait_for(lambda: window_id("Save Settings") is None, 30), "the preset is saved")
            click_in(dialog, 979, 748)
            check(wait_for(lambda: window_id("Print") is None, 60), "the print dialog closed")
            check_job(cups, "Print")
            keys("ctrl+shift+F7")
            check_job(cups, "the preset's shortcut")
            check(window_id("Print") is None, "no print dialog was shown for the preset")
        finally:
            g.stop(process)
    finally:
        cups.stop()
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


WORK_FOLDER = g.WORK

if __name__ == "__main__":
    sys.exit(main())
