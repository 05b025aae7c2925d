#!/usr/bin/env python3
"""Crash and restart checks of the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_sessions.py PARDEEL_BINARY WORK_FOLDER CHECK
CHECK is "autosave" (autosave, kill -9, restart) or "session" (three tabs, quit, restore).
"""
import os
import re
import shutil
import subprocess
import sys
import time

from gui_window import (CORPUS, PROGRAM, WORK, Home, check, failures, keys, passes, quit_program, screenshot,
                        start, wait_for, window_id, write_text_pdf)


def page_info(path, page=1):
    out = subprocess.run(["pdfinfo", "-f", str(page), "-l", str(page), path], capture_output=True, text=True)
    return out.stdout


def rotation(path):
    found = re.search(r"rot:\s+(\d+)", page_info(path))
    return int(found.group(1)) if found else None


def qpdf_clean(path):
    return subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0


def start_showing(home, title, text, *args):
    """Starts the program and waits for a window of that title; (process, window) or, after
    ending the process, (None, None)."""
    process = start(home, *args)
    wait_for(lambda: window_id(title) is not None, 20)
    window = window_id(title)
    check(window is not None, text)
    if window is None:
        process.kill()
        return None, None
    return process, window


def autosave_kill_restart():
    """A rotated document is autosaved, the program is killed with kill -9; the file and its
    backup are clean and the restarted program saves the document at once."""
    home = Home("autosave", {
        "General": {"autosave": "true", "autosaveFrequency": "1", "create_backup_file": "true"},
        "KeyboardShortcuts": {"actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R"},
    })
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    document = os.path.join(docs, "report.pdf")
    shutil.copy(os.path.join(CORPUS, "004-pdflatex-4-pages", "pdflatex-4-pages.pdf"), document)
    process, window = start_showing(home, "report.pdf-Pardeel", "the document opens", document)
    if window is None:
        return
    keys(window, "ctrl+alt+r")
    check(wait_for(lambda: window_id(r"\*report.pdf-Pardeel") is not None, 5), "the rotation marks the document modified")
    # The interval is one minute from the registration at open.
    saved = wait_for(lambda: "File save success at " + document in home.log(), 75)
    check(saved, "the autosave logs File save success at the document's path")
    time.sleep(0.5)
    process.kill()  # SIGKILL: no clean-up of any kind
    process.wait(10)
    check(qpdf_clean(document), "qpdf --check is clean on the autosaved file")
    check(rotation(document) == 90, "the autosaved file holds the rotation")
    backup = os.path.join(docs, "report_backup.pdf")
    check(os.path.exists(backup) and qpdf_clean(backup) and rotation(backup) == 0,
          "report_backup.pdf holds the previous version")

    # The dead process's lock file is left behind; the restart takes it over and saves at once.
    process, window = start_showing(home, "report.pdf-Pardeel", "the restarted program opens the autosaved document",
                                    document)
    if window is None:
        return
    keys(window, "ctrl+alt+r")
    wait_for(lambda: window_id(r"\*report.pdf-Pardeel") is not None, 5)
    keys(window, "ctrl+s")
    check(wait_for(lambda: rotation(document) == 180, 10), "the restarted program saves the document at once")
    check(qpdf_clean(document), "qpdf --check is clean after the second save")
    code = quit_program(process, window)
    check(code == 0, "Ctrl+Q ends the restarted program")


def file_digest(path):
    import hashlib
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def page_count(path):
    found = re.search(r"Pages:\s+(\d+)", subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout)
    return int(found.group(1)) if found else None


def autosave_killed_at_random_moments():
    """Copies of the program autosave a large document each and are killed with kill -9 at moments
    drawn from a fixed seed: a share of the new file written (at or below 0: as soon as the save
    has begun, while the backup copy is made; above 1: after the save). Every
    document is then the old version byte for byte or the new one, and every file, backups
    included, is clean under qpdf --check."""
    import random
    rng = random.Random(40)
    runs, pages = 5, 600
    original = os.path.join(WORK, "large_original.pdf")
    os.makedirs(WORK, exist_ok=True)
    write_text_pdf(original, ["Large page %d" % n for n in range(1, pages + 1)], 65536)
    old, size = file_digest(original), os.path.getsize(original)
    copies = []
    for n in range(runs):
        home = Home("killsave_%d" % n, {
            "General": {"autosave": "true", "autosaveFrequency": "1", "create_backup_file": "true"},
            "KeyboardShortcuts": {"actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R"},
        })
        docs = os.path.join(home.root, "docs")
        os.makedirs(docs)
        document = os.path.join(docs, "large_%d.pdf" % n)
        shutil.copy(original, document)
        process, window = start_showing(home, "large_%d.pdf-Pardeel" % n, "copy %d opens its large document" % n, document)
        if window is None:
            continue
        keys(window, "ctrl+alt+r")
        check(wait_for(lambda: window_id(r"\*large_%d.pdf-Pardeel" % n) is not None, 10),
              "copy %d: the rotation marks the document modified" % n)
        copies.append({"home": home, "process": process, "document": document, "docs": docs,
                       "moment": rng.uniform(-0.25, 1.15), "landed": None})

    def written(copy):
        """Bytes of the new file written so far (the largest temporary file beside the document)."""
        best = 0
        for name in os.listdir(copy["docs"]):
            if name.startswith(os.path.basename(copy["document"]) + "."):
                try:
                    best = max(best, os.path.getsize(os.path.join(copy["docs"], name)))
                except OSError:
                    pass
        return best

    # The interval is one minute from each copy's open; the kills follow the saves as they run.
    end = time.time() + 90
    while time.time() < end and any(c["landed"] is None for c in copies):
        for copy in copies:
            if copy["landed"] is not None:
                continue
            log = copy["home"].log()
            if "Tried to save file:" not in log:
                continue
            share = written(copy) / size
            done = "File save success at " in log
            if (copy["moment"] <= 1.0 and (share >= copy["moment"] or done)) or (copy["moment"] > 1.0 and done):
                copy["process"].kill()
                copy["process"].wait(10)
                copy["landed"] = "after the save" if done else ("at %.0f %% of the new file" % (share * 100)
                                                               if share > 0 else "before the new file was begun")
        time.sleep(0.002)

    during = 0
    for n, copy in enumerate(copies):
        if copy["landed"] is None:
            copy["process"].kill()
            check(False, "copy %d saved within the time allowed" % n)
            continue
        during += copy["landed"] != "after the save"
        document = copy["document"]
        version = "old" if file_digest(document) == old else "new"
        whole = version == "old" or (rotation(document) == 90 and page_count(document) == pages)
        check(whole and qpdf_clean(document), "kill %s (%.2f): the document is the %s version and clean under qpdf --check"
              % (copy["landed"], copy["moment"], version))
        backup = os.path.join(copy["docs"], "large_%d_backup.pdf" % n)
        if os.path.exists(backup):
            check(file_digest(backup) == old and qpdf_clean(backup), "copy %d: the backup is the old version" % n)
    check(during >= 2, "%d of the kills came while the autosave was running" % during)
    # The large files are kept only when a check failed.
    if not failures:
        os.remove(original)
        for copy in copies:
            shutil.rmtree(copy["docs"], ignore_errors=True)


def pixel_difference(a, b):
    """Share of pixels that differ between two screenshots of one size."""
    import numpy
    from PIL import Image
    x = numpy.asarray(Image.open(a).convert("RGB")).astype(int)
    y = numpy.asarray(Image.open(b).convert("RGB")).astype(int)
    if x.shape != y.shape:
        return 1.0
    return float((numpy.abs(x - y).max(axis=2) > 24).mean())


def current_title():
    out = subprocess.run(["xdotool", "search", "--name", "pdf-Pardeel$"], capture_output=True, text=True).stdout.split()
    if not out:
        return None
    return subprocess.run(["xdotool", "getwindowname", out[-1]], capture_output=True, text=True).stdout.strip()


def tour(window, names, label):
    """From the current tab, visits every tab with Ctrl+Tab; returns the titles and screenshots."""
    titles, shots = [], []
    for i in range(len(names)):
        time.sleep(1.0)
        titles.append(current_title())
        shots.append(screenshot("%s_%d" % (label, i)))
        keys(window, "ctrl+Tab")
    return titles, shots


def session_across_restart():
    """Three documents with their own views, a normal quit, a restart: the same tabs in the same
    order, the same current tab and the same pictures."""
    # The Object Inspector stays closed: restored tabs open it before the window has its final
    # size, so its width in proportion to the window differs from the first run's.
    home = Home("session", {"General": {"restore_last_session_application": "true",
                                        "restore_last_session_files": "true",
                                        "show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    files = []
    for name, sample in (("first.pdf", ("004-pdflatex-4-pages", "pdflatex-4-pages.pdf")),
                         ("second.pdf", ("006-pdflatex-outline", "pdflatex-outline.pdf")),
                         ("third.pdf", ("004-pdflatex-4-pages", "pdflatex-4-pages.pdf"))):
        files.append(os.path.join(docs, name))
        shutil.copy(os.path.join(CORPUS, *sample), files[-1])
    process, window = start_showing(home, "first.pdf-Pardeel", "the first document opens", files[0])
    if window is None:
        return
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "900"], capture_output=True)
    for path in files[1:]:
        subprocess.run([PROGRAM, path], env=home.env(), timeout=300, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wait_for(lambda: window_id(os.path.basename(path) + "-Pardeel") is not None, 15)
    check(window_id("third.pdf-Pardeel") is not None, "three documents open in three tabs")
    # Three views: zoomed in (third), the last page (first after Ctrl+Tab), fit width (second).
    keys(window, "ctrl+plus", "ctrl+plus")
    keys(window, "ctrl+Tab", "End")
    keys(window, "ctrl+Tab", "ctrl+2")
    keys(window, "ctrl+Tab")  # back on the third: the current tab
    before_titles, before_shots = tour(window, files, "before")
    check(before_titles[0] == "third.pdf-Pardeel", "the third tab is current before the quit")
    code = quit_program(process, window)
    check(code == 0, "Ctrl+Q ends the program")

    process, window = start_showing(home, "third.pdf-Pardeel", "the restart restores the current tab")
    if window is None:
        return
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "900"], capture_output=True)
    after_titles, after_shots = tour(window, files, "after")
    check(after_titles == before_titles, "the tabs come back in the same order: %s" % after_titles)
    for title, a, b in zip(before_titles, before_shots, after_shots):
        share = pixel_difference(a, b)
        check(share < 0.01, "%s shows the same view after the restart (%.2f %% of pixels differ)" % (title, share * 100))
    check(pixel_difference(before_shots[0], before_shots[1]) > 0.01, "the tabs' views differ from each other")
    quit_program(process, window)


def main():
    os.makedirs(WORK, exist_ok=True)
    which = sys.argv[3] if len(sys.argv) > 3 else "all"
    if which in ("autosave", "all"):
        autosave_kill_restart()
    if which in ("killsave", "all"):
        autosave_killed_at_random_moments()
    if which in ("session", "all"):
        session_across_restart()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
