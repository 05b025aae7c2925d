"""Outside renders of corpus pages (mutool draw through the shared reference-render.sh, and
pdftoppm -cropbox) made once and kept in one folder of the build, for every corpus test that
compares with the same pages at the same resolution. An entry is keyed by the file's path, size
and time, the pages, the resolution and the renderers' programs, so a changed file or renderer
gets a new one. A lock per entry lets tests that run at the same time wait for one render
instead of each making its own.

renders(pdf, tools, dpi, first, last, cache) returns the entry's folder, holding
mutool/<base>-<page>.png and poppler/<base>-<page>.png (base: the file's name without .pdf).
"""
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import tempfile


def default_cache(work):
    """The shared folder beside a test's work folder in the build (PARDEEL_REFERENCE_CACHE
    names another)."""
    return os.environ.get("PARDEEL_REFERENCE_CACHE",
                          os.path.join(os.path.dirname(os.path.abspath(work)), "reference-renders"))


def _identity(path):
    st = os.stat(path)
    return "%s:%d:%d" % (os.path.realpath(path), st.st_size, st.st_mtime_ns)


def _program(name):
    found = shutil.which(name)
    return _identity(found) if found else name


def _run(cmd, timeout=1200):
    try:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def renders(pdf, tools, dpi, first, last, cache):
    script = os.path.join(tools, "reference-render.sh")
    key = "|".join([_identity(pdf), str(dpi), "%d-%d" % (first, last), _identity(script),
                    _program("mutool"), _program("pdftoppm")])
    digest = hashlib.sha1(key.encode()).hexdigest()
    entry = os.path.join(cache, digest[:2], digest)
    if os.path.isdir(entry):
        return entry
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(entry):
            base = os.path.splitext(os.path.basename(pdf))[0]
            tmp = tempfile.mkdtemp(prefix=".new-", dir=os.path.dirname(entry))
            _run(["sh", script, pdf, os.path.join(tmp, "mutool"), str(dpi), "%d-%d" % (first, last)])
            raw = os.path.join(tmp, "raw")
            poppler = os.path.join(tmp, "poppler")
            os.makedirs(raw)
            os.makedirs(poppler)
            _run(["pdftoppm", "-cropbox", "-r", str(dpi), "-f", str(first), "-l", str(last), "-png", pdf,
                  os.path.join(raw, "p")])
            for name in os.listdir(raw):
                m = re.match(r"p-0*(\d+)\.png$", name)
                if m:
                    os.replace(os.path.join(raw, name), os.path.join(poppler, "%s-%d.png" % (base, int(m.group(1)))))
            shutil.rmtree(raw, ignore_errors=True)
            os.makedirs(os.path.join(tmp, "mutool"), exist_ok=True)
            os.rename(tmp, entry)
    return entry


def place(entry, kind, folder):
    """Puts the entry's renders of one kind into a test's folder (linked: the cache's files are
    only read), under the names they have in the entry."""
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(entry, kind)
    for name in os.listdir(source):
        target = os.path.join(folder, name)
        if os.path.exists(target):
            os.remove(target)
        try:
            os.link(os.path.join(source, name), target)
        except OSError:
            shutil.copyfile(os.path.join(source, name), target)
