#!/usr/bin/python3
"""Regenerates every page of every corpus file with `pdfprobe regenerate` and compares the
result with the original: qpdf --check, page counts, pages 1-2 at 50 dpi with mutool draw,
pdftoppm and pdfprobe render, and the words pdftotext finds on every page.

Usage: corpus_regenerate.py PDFPROBE CORPUS_DIR SHARED_TOOLS_DIR WORK_DIR [--jobs N] [--files F...]
Prints one JSON line per file ("FILE {...}") and a last line
"RESULT files=N pages=P mutool=M poppler=Q ours=O words=W renderbaseline=B".
Original renders and checks are cached in WORK_DIR/orig.
"""
import argparse, collections, concurrent.futures, importlib.util, json, os, re, shutil, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import input_readings  # noqa: E402
import probeserver  # noqa: E402
import reference_renders  # noqa: E402


def load_compare(tools):
    spec = importlib.util.spec_from_file_location('compare_renders', os.path.join(tools, 'compare-renders.py'))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def matches(cmp, a, b, tolerance=48, max_diff=0.01):
    import numpy as np
    if not (os.path.exists(a) and os.path.exists(b)):
        return os.path.exists(a) == os.path.exists(b)
    try:
        r, o = cmp.load(a), cmp.load(b)
    except Exception:
        return False
    if abs(r.shape[0] - o.shape[0]) > 2 or abs(r.shape[1] - o.shape[1]) > 2:
        return False
    h, w = min(r.shape[0], o.shape[0]), min(r.shape[1], o.shape[1])
    return float(np.mean(np.abs(r[:h, :w] - o[:h, :w]) > tolerance)) <= max_diff


def run(cmd, timeout=1200, capture=False):
    """(exit code, standard output if captured); pdfprobe runs through its server
    (probeserver.py)."""
    try:
        if os.path.basename(cmd[0]) in ('pdfprobe', 'pdfprobe-full'):
            return probeserver.run(cmd[0], cmd[1:], timeout, capture)[:2]
        p = subprocess.run(cmd, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, (p.stdout if capture else b'')
    except subprocess.TimeoutExpired:
        return -1, b''


def asked(cmd, pdf, cache, capture=False):
    """run(cmd), or with a cache (a corpus file), the answer of the build's readings, which
    other corpus tests share."""
    if not cache:
        return run(cmd, capture=capture)
    rc, out, _ = input_readings.reading(cmd, pdf, cache)
    return rc, (out if capture else b'')


def qpdf_state(pdf, cache=None):
    """qpdf --check's exit code and the page count qpdf --show-npages gives (-1 unless it exits
    0). One qpdf answers both when it has nothing to say of the file: it reads no more for the
    count than for the check. Otherwise each is asked alone. With a cache (a corpus file), the
    answers other corpus tests had are taken."""
    rc, out = asked(['qpdf', '--check', '--show-npages', pdf], pdf, cache, capture=True)
    last = out.strip().rsplit(b'\n', 1)[-1]
    if rc == 0 and last.isdigit():
        return rc, int(last)
    rc, _ = asked(['qpdf', '--check', pdf], pdf, cache)
    rcn, out = asked(['qpdf', '--show-npages', pdf], pdf, cache, capture=True)
    pages = int(out.strip()) if rcn == 0 and out.strip().isdigit() else -1
    return rc, pages


def render_all(pdf, pdfprobe, tools, out, cache=None):
    """Pages 1-2 at 50 dpi by the three renderers into out/<renderer>; with a cache (a corpus
    file), the outside renders come from the build's cache shared with other corpus tests."""
    os.makedirs(out, exist_ok=True)
    if cache:
        entry = reference_renders.renders(pdf, tools, 50, 1, 2, cache)
        reference_renders.place(entry, 'mutool', os.path.join(out, 'mutool'))
        reference_renders.place(entry, 'poppler', os.path.join(out, 'poppler'))
    else:
        run(['sh', os.path.join(tools, 'reference-render.sh'), pdf, os.path.join(out, 'mutool'), '50', '1-2'])
        tmp = os.path.join(out, 'poppler')
        os.makedirs(tmp, exist_ok=True)
        run(['pdftoppm', '-cropbox', '-r', '50', '-f', '1', '-l', '2', '-png', pdf, os.path.join(tmp, 'p')])
    os.makedirs(os.path.join(out, 'ours'), exist_ok=True)
    run([pdfprobe, 'render', pdf, '--dpi', '50', '--pages', '1-2', '--out', os.path.join(out, 'ours')])


def images(d, kind, page):
    """Image of a page in a render folder, whatever name the renderer gave it."""
    folder = os.path.join(d, kind)
    if not os.path.isdir(folder):
        return None
    for n in os.listdir(folder):
        m = re.search(r'-0*(\d+)\.(png|ppm|pgm)$', n)
        if m and int(m.group(1)) == page:
            return os.path.join(folder, n)
    return None


def words(pdf, cache=None):
    rc, out = asked(['pdftotext', '-q', '-enc', 'UTF-8', pdf, '-'], pdf, cache, capture=True)
    if rc != 0:
        return None
    pages = out.decode('utf-8', 'replace').split('\f')
    return [collections.Counter(p.split()) for p in pages]


def handle(pdf, args, cmp):
    base = os.path.relpath(pdf, args.corpus).replace('/', '_')[:-4]
    orig = os.path.join(args.work, 'orig', base)
    regen_dir = os.path.join(args.work, 'regen', base)
    shutil.rmtree(regen_dir, ignore_errors=True)
    os.makedirs(regen_dir, exist_ok=True)
    result = {'file': os.path.relpath(pdf, args.corpus)}
    out_pdf = os.path.join(regen_dir, 'out.pdf')
    try:
        rc, _, why = probeserver.run(args.pdfprobe, ['regenerate', pdf, out_pdf], 1200, capture=True)
        why = why.decode(errors='replace')
    except subprocess.TimeoutExpired:
        rc, why = -1, ''
    result['regenerate'] = rc
    if rc != 0:
        result['why'] = why
        result['left'] = os.path.exists(out_pdf)
        return result
    # The cached renders of the original are only as new as the pdfprobe that made them.
    stamp = os.path.join(orig, 'state.json')
    probe = os.path.getmtime(args.pdfprobe)
    state = None
    if os.path.exists(stamp):
        with open(stamp) as f:
            state = json.load(f)
        if state.get('probe') != probe:
            state = None
            shutil.rmtree(orig, ignore_errors=True)
    if state is None:
        qrc, npages = qpdf_state(pdf, input_readings.default_cache(args.work))
        render_all(pdf, args.pdfprobe, args.tools, orig, reference_renders.default_cache(args.work))
        state = {'qpdf': qrc, 'pages': npages, 'probe': probe}
        with open(stamp, 'w') as f:
            json.dump(state, f)
    qrc, npages = qpdf_state(out_pdf)
    result.update({'qpdf_orig': state['qpdf'], 'qpdf_regen': qrc, 'pages_orig': state['pages'], 'pages_regen': npages})
    render_all(out_pdf, args.pdfprobe, args.tools, regen_dir)
    cmpres = {}
    for page in (1, 2):
        for kind in ('mutool', 'poppler', 'ours'):
            a, b = images(orig, kind, page), images(regen_dir, kind, page)
            if a is None and b is None:
                continue
            cmpres.setdefault(str(page), {})[kind] = bool(a and b and matches(cmp, a, b))
    result['renders'] = cmpres
    wo, wr = words(pdf, input_readings.default_cache(args.work)), words(out_pdf)
    if wo is not None and wr is not None:
        n = max(len(wo), len(wr))
        same = [i + 1 for i in range(n) if i < len(wo) and i < len(wr) and wo[i] == wr[i]]
        result['text_pages'] = n
        result['text_same'] = len(same)
        result['text_differ'] = [i + 1 for i in range(n) if (i + 1) not in same][:20]
    shutil.rmtree(os.path.join(regen_dir, 'mutool'), ignore_errors=True) if not args.keep else None
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('pdfprobe')
    ap.add_argument('corpus')
    ap.add_argument('tools')
    ap.add_argument('work')
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--files', nargs='*')
    ap.add_argument('--keep', action='store_true')
    args = ap.parse_args()
    cmp = load_compare(args.tools)
    if args.files:
        pdfs = [os.path.join(args.corpus, f) for f in args.files]
    else:
        pdfs = sorted(os.path.join(r, n) for r, _, fs in os.walk(args.corpus) for n in fs if n.lower().endswith('.pdf'))
    totals = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        for res in ex.map(lambda p: handle(p, args, cmp), pdfs):
            print('FILE ' + json.dumps(res), flush=True)
            totals['files'] += 1
            for page, kinds in res.get('renders', {}).items():
                totals['pages'] += 1
                for kind, ok in kinds.items():
                    totals[kind + '_n'] += 1
                    totals[kind] += 1 if ok else 0
            totals['text_pages'] += res.get('text_pages', 0)
            totals['text_same'] += res.get('text_same', 0)

    def share(k):
        n = totals[k + '_n']
        return 100.0 * totals[k] / n if n else 100.0
    words_share = 100.0 * totals['text_same'] / totals['text_pages'] if totals['text_pages'] else 100.0
    print('RESULT files=%d pages=%d mutool=%.2f poppler=%.2f ours=%.2f words=%.2f' %
          (totals['files'], totals['pages'], share('mutool'), share('poppler'), share('ours'), words_share))


if __name__ == '__main__':
    main()
