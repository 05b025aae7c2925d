"""What an outside reader says of a test's input file (a corpus file, which no test writes), kept
in one folder of the build with the answers the C++ corpus tests keep (inputreadings.h): several
corpus tests ask qpdf and pdftotext the same question of the same corpus file, and in a run the
reader then answers once. An answer is kept by the file's bytes, the reader program (its path,
size and time) and the arguments; a reader that did not end is asked again the next time. Never
for a file a test wrote: what a reader says of our output is always asked afresh.

reading(cmd, input, cache, timeout) returns (exit code, standard output, standard error); cmd
holds the input's path as one of its arguments.
"""
import fcntl
import hashlib
import os
import shutil
import subprocess
import tempfile


def default_cache(work):
    """The build's folder of readings, beside a test's work folder in the build."""
    return os.path.join(os.path.dirname(os.path.abspath(work)), "input-readings")


def _key(cmd, input):
    found = shutil.which(cmd[0])
    if not found:
        return None
    try:
        with open(input, "rb") as f:
            content = hashlib.sha1(f.read()).hexdigest()
        st = os.stat(found)
    except OSError:
        return None
    key = ("%s:%d:%d" % (os.path.realpath(found), st.st_size, int(st.st_mtime))).encode()
    for a in cmd[1:]:
        key += b"\0" + (b"\1IN" if a == input else a.encode())
    key += b"\0" + content.encode()
    return hashlib.sha1(key).hexdigest()


def _parse(data):
    eol = data.find(b"\n")
    head = data[:eol].split(b" ") if eol >= 0 else []
    try:
        code, size = int(head[0]), int(head[1])
    except (IndexError, ValueError):
        return None
    if len(head) != 2 or size < 0 or len(data) - eol - 1 < size:
        return None
    return code, data[eol + 1:eol + 1 + size], data[eol + 1 + size:]


def _read(entry):
    try:
        with open(entry, "rb") as f:
            return _parse(f.read())
    except OSError:
        return None


def _run(cmd, timeout):
    try:
        p = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    except OSError:
        return None
    return p.returncode, p.stdout, p.stderr


def reading(cmd, input, cache, timeout=1200):
    key = _key(cmd, input)
    if key is None:
        got = _run(cmd, timeout)
        return got if got else (-1, b"", b"")
    folder = os.path.join(cache, key[:2])
    entry = os.path.join(folder, key)
    got = _read(entry)
    if got:
        return got
    os.makedirs(folder, exist_ok=True)
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        got = _read(entry)
        if got:
            return got
        got = _run(cmd, timeout)
        # A reader ended by a signal reports a negative code: asked again, as one that did not end.
        if got is None or got[0] < 0:
            return got if got else (-1, b"", b"")
        fd, tmp = tempfile.mkstemp(prefix=".new-", dir=folder)
        with os.fdopen(fd, "wb") as f:
            f.write(b"%d %d\n" % (got[0], len(got[1])))
            f.write(got[1])
            f.write(got[2])
        os.replace(tmp, entry)
        return got
