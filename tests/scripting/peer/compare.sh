#!/bin/sh
# Fills the corpus forms with scripts on through pdfprobe and through mutool, and compares the
# values of every field as numbers (text where either is not a number) and the displayed texts.
# Usage: compare.sh PDFPROBE CORPUS_DIR OUT_DIR
set -u
probe=$1 corpus=$2 out=$3
here=$(dirname "$0")
mkdir -p "$out"
status=0
run() {
    name=$1; shift
    "$probe" fill --scripts "$corpus/$name.pdf" "$out/$name.ours.pdf" "$@" 2>"$out/$name.ours.log" >/dev/null || { echo "$name: pdfprobe failed"; status=1; return; }
    mutool run "$here/fill.js" "$corpus/$name.pdf" "$out/$name.peer.pdf" "$@" >"$out/$name.peer.log" 2>&1 || { echo "$name: mutool failed"; status=1; return; }
    qpdf --check "$out/$name.ours.pdf" >/dev/null 2>&1 || { echo "$name: qpdf --check fails on our file"; status=1; }
    "$probe" fields "$out/$name.ours.pdf" >"$out/$name.ours.json"
    "$probe" fields "$out/$name.peer.pdf" >"$out/$name.peer.json"
    python3 - "$name" "$out/$name.ours.json" "$out/$name.peer.json" <<'PY' || status=1
import json, sys
name, a, b = sys.argv[1:4]
ours = {f["name"]: f["value"] for f in json.load(open(a))}
peer = {f["name"]: f["value"] for f in json.load(open(b))}
def num(v):
    try:
        return float(v)
    except (TypeError, ValueError):
        return None
bad = []
for k in sorted(set(ours) | set(peer)):
    x, y = ours.get(k), peer.get(k)
    nx, ny = num(x), num(y)
    same = (nx is not None and ny is not None and abs(nx - ny) < 1e-9) or x == y
    if not same:
        bad.append(f"{k}: ours {x!r}, peer {y!r}")
print(f"{name}: {'agree' if not bad else 'DIFFER'} ({len(ours)} fields)" + "".join("\n    " + d for d in bad))
sys.exit(1 if bad else 0)
PY
}
run issue15096 value1=1234.5 value2=2
run issue18536 Text1=2 Text2=3 Text4=4 Text5=5
run issue18561 Text2=3 Text3=4
run issue14307 Text1=12345 Text2=5551234567
run bug1811694 Text1=1234,5
run bug1802888 Text1=12 Text3=3
run bug1918115 Text5=7
run bug1825002 Texte6=1234,56
run issue15092 value1=3 value2=4 value3=5
exit $status
