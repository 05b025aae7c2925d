"""Runs pdfprobe commands for the corpus scripts through "pdfprobe --serve" (as probeserver.h
does for the C++ tests): each command still gets a process of its own, forked from the server,
so that a crash or a hang takes only that command, and runs as a pdfprobe started for it would,
without loading and binding the shared libraries each time. The commands the light tool hands
over go to a server of the full tool beside it. Each thread gets servers of its own; they end
when the script does and are waited for, so their time counts in the script's.

run(probe, args, timeout=None, capture=False) returns (returncode, stdout, stderr) as
subprocess.run would give them (a negative code for the signal that ended the command; stdout
and stderr empty unless captured) and raises subprocess.TimeoutExpired when the command did not
end in time (it is killed).
"""
import atexit
import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading

_local = threading.local()
_all = []
_lock = threading.Lock()
_folder = None


class _Lost(Exception):
    pass


class _Server:
    def __init__(self, program):
        env = dict(os.environ, LD_BIND_NOW='1')
        self.proc = subprocess.Popen([program, '--serve'], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.pending = b''

    def line(self, timeout):
        while b'\n' not in self.pending:
            if timeout is not None and not select.select([self.proc.stdout], [], [], timeout)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 256)
            if not chunk:
                raise _Lost()
            self.pending += chunk
        line, self.pending = self.pending.split(b'\n', 1)
        return line.decode()

    def ask(self, args, out, err, timeout):
        """'elsewhere', or the command's return code; None when it did not end in time."""
        request = b''.join(os.fsencode(a) + b'\0' for a in [out, err] + list(args)) + b'\0'
        try:
            self.proc.stdin.write(request)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise _Lost()
        first = self.line(60)
        if first == 'elsewhere':
            return first
        if first is None or not first.startswith('pid '):
            raise _Lost()
        pid = int(first[4:])
        end = self.line(timeout)
        if end is None:
            os.kill(pid, signal.SIGKILL)
            self.line(None)
            return None
        kind, number = end.split(' ', 1)
        if kind == 'exit':
            return int(number)
        if kind == 'signal':
            return -int(number)
        raise _Lost()

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        self.proc.wait()


def _close_all():
    with _lock:
        for server in _all:
            server.close()
        _all.clear()


atexit.register(_close_all)


def _server(program):
    servers = getattr(_local, 'servers', None)
    if servers is None:
        servers = _local.servers = {}
    if program not in servers:
        server = _Server(program)
        with _lock:
            _all.append(server)
        servers[program] = server
    return servers[program]


def _drop(program):
    server = _local.servers.pop(program)
    with _lock:
        if server in _all:
            _all.remove(server)
    try:
        server.proc.kill()
    except OSError:
        pass
    server.proc.wait()


def run(probe, args, timeout=None, capture=False):
    global _folder
    with _lock:
        if _folder is None:
            _folder = tempfile.mkdtemp(prefix='probeserver-')
            atexit.register(shutil.rmtree, _folder, True)
    fd, out = tempfile.mkstemp(dir=_folder)
    os.close(fd)
    err = out + '.err'
    full = os.path.join(os.path.dirname(os.path.abspath(probe)), 'pdfprobe-full')
    try:
        code = 'elsewhere'
        for program in (probe, full):
            try:
                code = _server(program).ask(args, out, err, timeout)
            except _Lost:
                _drop(program)
                code = -signal.SIGKILL  # the server went with the command: as a crash
            if code != 'elsewhere':
                break
        if code is None:
            raise subprocess.TimeoutExpired([probe] + list(args), timeout)
        stdout = stderr = b''
        if capture:
            with open(out, 'rb') as f:
                stdout = f.read()
            if os.path.exists(err):
                with open(err, 'rb') as f:
                    stderr = f.read()
        return code, stdout, stderr
    finally:
        for path in (out, err):
            if os.path.exists(path):
                os.remove(path)
