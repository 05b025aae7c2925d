#!/usr/bin/env python3
"""Runs a command under an X server of its own.

Usage: xvfb-private.py [-a] [-s "SERVER ARGS"] COMMAND [ARG ...]

The window tests run in parallel, next to whatever else runs on the machine (another copy of the
program on a display of its own, a desktop session). The server is asked to choose a free display
itself (-displayfd), so two tests started at the same moment never race for one display number,
and a display that is already taken is never joined. -a is accepted and ignored (a free display
is always chosen); -s passes arguments to the server, as the desktop's own wrapper takes them.
The server never resets: a server that resets when its last client leaves drops a client that
connects in that moment, so a program started just after another one quit could fail to start.
The command's exit status is returned; the server ends with it.
"""
import os
import signal
import subprocess
import sys
import tempfile


def main(argv):
    server_args = ["-screen", "0", "1280x1024x24"]
    i = 0
    while i < len(argv) and argv[i].startswith("-"):
        if argv[i] in ("-a", "--auto-servernum"):
            i += 1
        elif argv[i] in ("-s", "--server-args") and i + 1 < len(argv):
            server_args = argv[i + 1].split()
            i += 2
        elif argv[i].startswith("--server-args="):
            server_args = argv[i].split("=", 1)[1].split()
            i += 1
        elif argv[i] == "--":
            i += 1
            break
        else:
            sys.stderr.write("xvfb-private: unknown option %s\n" % argv[i])
            return 2
    command = argv[i:]
    if not command:
        sys.stderr.write(__doc__)
        return 2

    read_end, write_end = os.pipe()
    # What the server says goes to a file: a pipe nobody reads could fill and stop it.
    server_log = tempfile.TemporaryFile()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset"] + server_args,
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=server_log, start_new_session=True)
    os.close(write_end)
    # The server writes its display number once it accepts connections; end of file without
    # one means it did not start.
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    number = number.strip()
    if not number.isdigit():
        server.kill()
        server.wait()
        server_log.seek(0)
        errors = server_log.read().decode(errors="replace")
        sys.stderr.write("xvfb-private: the X server did not start\n" + errors)
        return 1

    env = dict(os.environ)
    env["DISPLAY"] = ":" + number.decode()
    env.pop("XAUTHORITY", None)
    env.pop("WAYLAND_DISPLAY", None)
    child = None

    def stop(signum, _frame):
        if child and child.poll() is None:
            child.send_signal(signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop)
    try:
        child = subprocess.Popen(command, env=env)
        code = child.wait()
    finally:
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
