#!/usr/bin/env python3
"""The pdfprobe commands that run on the document model alone: each runs with
PDFPROBE_REFUSE_WIDGETS set, under which a command that starts the widget application (and so
any widget: none can exist without it) ends at once with exit code 3. Each must finish, and
what it writes must be sound (qpdf --check, the decorations read back, the images decoded by
ImageMagick's identify, the combined file's pages, bookmarks and fields read by qpdf).
A command that still builds the page view (optimize --images) must be refused, which shows the
check is live.

Run as: python3 probe_model_commands.py PDFPROBE SOURCE.pdf WORK
"""
import fcntl
import json
import os
import shutil
import subprocess
import sys

PROBE, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
ENV = dict(os.environ, PDFPROBE_REFUSE_WIDGETS="1", QT_QPA_PLATFORM="offscreen")
failures = []


def probe(*args):
    return subprocess.run([PROBE, *args], capture_output=True, text=True, env=ENV)


def check(name, run, *outputs):
    if run.returncode != 0:
        failures.append(f"{name}: exit {run.returncode}: {run.stderr.strip()[-300:]}")
        return False
    for out in outputs:
        if not os.path.exists(out):
            failures.append(f"{name}: {out} was not written")
            return False
        if out.endswith(".pdf"):
            qpdf = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
            if qpdf.returncode != 0:
                failures.append(f"{name}: qpdf --check: {qpdf.stdout.strip()[-300:]}")
                return False
    return True


def qpdf_json(path, key):
    run = subprocess.run(["qpdf", "--json", "--json-key=" + key, path], capture_output=True, text=True)
    return json.loads(run.stdout)[key] if run.returncode == 0 else None


def combine_rows(out):
    # Combine: one bookmark per input leading to its first page, followed by the input's own
    # bookmarks of the pages its range took; the ranges' pages in order.
    target = out("combined.pdf")
    if check("combine", probe("combine", target, SOURCE, SOURCE + ":2-3"), target):
        pages = subprocess.run(["qpdf", "--show-npages", target], capture_output=True, text=True).stdout.strip()
        marks = [(o["title"], o["destpageposfrom1"]) for o in qpdf_json(target, "outlines") or []]
        name = os.path.splitext(os.path.basename(SOURCE))[0]
        own = [("Blank Page", 1), ("Blank Page", 2), ("Blank Page", 3)]
        if pages != "5" or marks != [(name, 1), *own, (name, 4), *[(t, p + 2) for t, p in own[1:]]]:
            failures.append(f"combine: {pages} page(s), bookmarks {marks}")
    # A form combined with itself keeps both fields, apart.
    form = os.path.join(os.path.dirname(SOURCE), "file_pdfjs_form.pdf")
    target = out("combined-form.pdf")
    if check("combine form", probe("combine", target, form, form + ":1", "--no-bookmarks"), target):
        fields = [f["fullname"] for f in (qpdf_json(target, "acroform") or {}).get("fields", [])]
        if len(fields) != 2 or len(set(fields)) != 2 or qpdf_json(target, "outlines"):
            failures.append(f"combine form: fields {fields}, bookmarks {qpdf_json(target, 'outlines')}")
    # Refusals: nothing is written.
    refusals = {
        "missing input": ([SOURCE, out("absent.pdf")], "the file does not exist."),
        "range past the end": ([SOURCE + ":2-9"], "number 9 out of range"),
    }
    for name, (inputs, reason) in refusals.items():
        target = out("refused.pdf")
        run = probe("combine", target, *inputs)
        if run.returncode != 1 or reason not in run.stderr or "Nothing was written." not in run.stderr \
                or os.path.exists(target):
            failures.append(f"combine {name}: exit {run.returncode}, {run.stderr.strip()[-300:]}")
    # A file another copy of the program holds open (its lock file locked by a live process) is
    # not written over.
    held = out("held.pdf")
    shutil.copyfile(SOURCE, held)
    with open(held + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        run = probe("combine", held, SOURCE)
    with open(held, "rb") as written, open(SOURCE, "rb") as original:
        untouched = written.read() == original.read()
    if run.returncode != 1 or not untouched:
        failures.append(f"combine over a held file: exit {run.returncode}, untouched {untouched}, "
                        f"{run.stderr.strip()[-300:]}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    out = lambda name: os.path.join(WORK, name)
    decorations = {
        "header": ["--header", "Page <<1>> of <<2>>"],
        "watermark": ["--watermark", "DRAFT", "--opacity", "40"],
        "background": ["--background", "#ffeecc", "--pages", "1"],
        "bates": ["--bates", "AB,5,6", "--position", "br"],
    }
    for kind, options in decorations.items():
        target = out(kind + ".pdf")
        if not check("decorate " + kind, probe("decorate", SOURCE, target, *options), target):
            continue
        listed = probe("decorations", target)
        if check("decorations " + kind, listed) and f'"kind": "{kind}"' not in listed.stdout:
            failures.append(f"decorations {kind}: not listed in {listed.stdout.strip()[:300]}")
    undecorated = out("undecorated.pdf")
    if check("undecorate", probe("undecorate", out("watermark.pdf"), undecorated), undecorated):
        left = probe("decorations", undecorated)
        if check("decorations after undecorate", left) and '"kind"' in left.stdout:
            failures.append(f"undecorate left decorations: {left.stdout.strip()[:300]}")

    # Pages to Images: one file a page, and one multi-page TIFF.
    for fmt, suffix, extra in (("png", "png", []), ("jpeg", "jpg", []), ("tiff", "tif", ["--multipage"])):
        folder = out("images-" + fmt)
        run = probe("export-images", SOURCE, folder, "--format", fmt, "--dpi", "30", *extra)
        if not check("export-images " + fmt, run):
            continue
        name = os.path.splitext(os.path.basename(SOURCE))[0]
        files = sorted(os.listdir(folder))
        expected = [f"{name}.tiff"] if extra else [f"{name}_{n}.{suffix}" for n in (1, 2, 3)]
        if files != expected:
            failures.append(f"export-images {fmt}: wrote {files}, not {expected}")
            continue
        for f in files:
            ident = subprocess.run(["identify", os.path.join(folder, f)], capture_output=True, text=True)
            frames = len(ident.stdout.strip().splitlines())
            if ident.returncode != 0 or frames != (3 if extra else 1):
                failures.append(f"export-images {fmt}: {f} does not decode as {3 if extra else 1} image(s)")

    combine_rows(out)

    # Save Optimized with the first-use choices: unused elements removed, fields flattened.
    form = os.path.join(os.path.dirname(SOURCE), "file_pdfjs_form.pdf")
    for name, source in (("optimize", SOURCE), ("optimize form", form)):
        target = out(name.replace(" ", "-") + ".pdf")
        if check(name, probe("optimize", source, target), target):
            pages = subprocess.run(["qpdf", "--show-npages", target], capture_output=True, text=True).stdout.strip()
            before = subprocess.run(["qpdf", "--show-npages", source], capture_output=True, text=True).stdout.strip()
            fields = (qpdf_json(target, "acroform") or {}).get("fields", [])
            if pages != before or fields:
                failures.append(f"{name}: {pages} of {before} page(s), fields left {fields}")

    # The refusal is live: a command that still lays out the page view (the image pass of Save
    # Optimized recompresses through the page view's image objects) is stopped.
    refused = probe("optimize", SOURCE, out("optimized.pdf"), "--images")
    if refused.returncode != 3 or "started a QApplication" not in refused.stderr:
        failures.append(f"optimize --images was not refused (exit {refused.returncode}): {refused.stderr.strip()[-300:]}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
