#!/usr/bin/env python3
"""Peak memory and time of pdfprobe on a content-stream bomb, against pdftotext in the same run.

Run by hand (never by CI), from a built tree:

    python3 bench/peers/content_bomb.py --probe build/bin/pdfprobe [--gib 1]

Makes one page whose Flate content stream (a few MB) inflates to the size asked for (1 GiB by
default) of operators that draw nothing, then runs `pdfprobe text`, `render` and `regenerate`
and `pdftotext` on it, one after the other, each under /usr/bin/time. Prints for each the peak
resident memory, the time, the ratio of peak memory against pdftotext's, and whether the
engine said in its log that the content stopped at the limit on one decoded stream.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zlib


def make_bomb(path, megabytes):
    unit = b"q 1 0 0 1 0 0 cm Q\n"
    chunk = unit * ((1 << 20) // len(unit))
    c = zlib.compressobj(9)
    parts = [c.compress(chunk) for _ in range(megabytes)]
    parts.append(c.compress(b"BT /F1 24 Tf 20 50 Td (after the bomb) Tj ET\n"))
    parts.append(c.flush())
    data = b"".join(parts)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    pdf = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(pdf)
    return len(pdf)


def measure(args):
    """Peak resident memory (MB), seconds and standard error of one run."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M %e"] + args, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    lines = run.stderr.strip().splitlines()
    kb, seconds = lines[-1].split()
    return int(kb) / 1024.0, float(seconds), "\n".join(lines[:-1]), run.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--gib", type=float, default=1.0)
    opts = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        bomb = os.path.join(tmp, "bomb.pdf")
        size = make_bomb(bomb, int(opts.gib * 1024))
        print("bomb: %.1f MB file, %.2f GiB of decoded content" % (size / 1e6, opts.gib))
        peer_mb, peer_s, _, _ = measure(["pdftotext", bomb, os.devnull])
        print("%-22s %8.1f MB %7.1f s" % ("pdftotext", peer_mb, peer_s))
        runs = [
            ("pdfprobe text", ["text", bomb]),
            ("pdfprobe render", ["render", bomb, "--dpi", "50", "--out", tmp]),
            ("pdfprobe regenerate", ["regenerate", bomb, os.path.join(tmp, "out.pdf")]),
        ]
        failed = False
        for name, args in runs:
            mb, seconds, err, code = measure([opts.probe] + args)
            logged = len(re.findall(r"Content stops after \d+ MB", err))
            ok = code == 0 and mb < 200 and seconds < 30 and logged == 1
            failed |= not ok
            print("%-22s %8.1f MB %7.1f s  peak ratio %.2f  log lines %d  %s"
                  % (name, mb, seconds, mb / peer_mb, logged, "ok" if ok else "FAILS (200 MB, 30 s, one log line)"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
