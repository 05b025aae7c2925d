#!/usr/bin/python3
"""Renders pages 1-2 of every corpus file with pdfprobe and with the two reference renderers
(mutool draw, pdftoppm), and prints how many of our pages match either reference and
mutool alone, next to how many pdftoppm pages match mutool.

Usage: corpus_render.py PDFPROBE CORPUS_DIR SHARED_TOOLS_DIR WORK_DIR [--dpi D] [--jobs N]
       [--qt-device] [--no-forms] [--whole-pixels] [--compare-with DIR] [--render-only] [--only FILE ...]
Reference renders are cached in WORK_DIR (kept between runs); our renders are redone. --only
takes just the files named (a batch of a data-driven test), whose counts the caller adds up.
The last line is machine-readable: "RESULT pages=N either=E mutool=M baseline=B crashes=C
counts=PAGES,EITHER,MUTOOL,BASE_PAGES,BASE_MATCHES".
"""
import argparse, concurrent.futures, importlib.util, os, re, shutil, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import probeserver  # noqa: E402
import reference_renders  # noqa: E402

def load_compare(tools):
    spec = importlib.util.spec_from_file_location('compare_renders', os.path.join(tools, 'compare-renders.py'))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod

def matches(cmp, a, b, tolerance=48, max_diff=0.01):
    import numpy as np
    try:
        r, o = cmp.load(a), cmp.load(b)
    except Exception:
        return False
    if abs(r.shape[0] - o.shape[0]) > 2 or abs(r.shape[1] - o.shape[1]) > 2:
        return False
    h, w = min(r.shape[0], o.shape[0]), min(r.shape[1], o.shape[1])
    return float(np.mean(np.abs(r[:h, :w] - o[:h, :w]) > tolerance)) <= max_diff

def run(cmd, timeout):
    try:
        return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1

def reference(pdf, tools, work, dpi, cache):
    # mutool draw and pdftoppm renders, from the build's cache shared with other corpus tests.
    base = os.path.splitext(os.path.basename(pdf))[0]
    mu, pp = os.path.join(work, 'mutool'), os.path.join(work, 'poppler')
    stamp = os.path.join(work, 'stamps', base)
    if os.path.exists(stamp):
        return
    entry = reference_renders.renders(pdf, tools, dpi, 1, 2, cache)
    reference_renders.place(entry, 'mutool', mu)
    reference_renders.place(entry, 'poppler', pp)
    open(stamp, 'w').close()

def ours(pdf, probe, out, dpi, qt, no_forms, whole=False):
    # Through the tool's server (probeserver.py): a process of its own for each file all the same.
    cmd = ['render', pdf, '--dpi', str(dpi), '--pages', '1-2', '--out', out]
    if qt:
        cmd.append('--qt-device')
    if no_forms:
        cmd.append('--no-forms')
    if whole:
        cmd.append('--whole-pixels')
    try:
        rc = probeserver.run(probe, cmd, 120)[0]
    except subprocess.TimeoutExpired:
        rc = -1
    return pdf, rc

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('probe'); ap.add_argument('corpus'); ap.add_argument('tools'); ap.add_argument('work')
    ap.add_argument('--dpi', type=int, default=50)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--qt-device', action='store_true')
    ap.add_argument('--no-forms', action='store_true', help='the page render alone, without the form layer')
    ap.add_argument('--whole-pixels', action='store_true', help='the page at the nearest whole-pixel size')
    ap.add_argument('--compare-with', help='compare our pages with this folder instead of the references')
    ap.add_argument('--render-only', action='store_true',
                    help='only render our pages (for a later --compare-with); the counts stay 0')
    ap.add_argument('--only', nargs='+', help='these corpus files only')
    a = ap.parse_args()
    cmp = load_compare(a.tools)
    work = os.path.join(a.work, f'dpi{a.dpi}')
    for d in ('mutool', 'poppler', 'stamps'):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    out = os.path.join(work, ('ours-qt' if a.qt_device else 'ours') + ('-plain' if a.no_forms else '') +
                       ('-whole' if a.whole_pixels else ''))
    if a.only:
        pdfs = sorted(a.only)
        os.makedirs(out, exist_ok=True)
        # Only this batch's pages are redone: drop their earlier renders.
        bases = {os.path.splitext(os.path.basename(p))[0] for p in pdfs}
        for n in os.listdir(out):
            m = re.match(r'(.*)-\d+\.png$', n)
            if m and m.group(1) in bases:
                os.remove(os.path.join(out, n))
    else:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        pdfs = sorted(os.path.join(r, f) for r, _, fs in os.walk(a.corpus) for f in fs if f.lower().endswith('.pdf'))
    crashes = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        cache = reference_renders.default_cache(a.work)
        list(pool.map(lambda p: reference(p, a.tools, work, a.dpi, cache), pdfs))
        for pdf, rc in pool.map(lambda p: ours(p, a.probe, out, a.dpi, a.qt_device, a.no_forms, a.whole_pixels), pdfs):
            # 0 rendered, 1 a page failed, 10+ load code; anything else is a crash or a hang.
            if rc not in (0, 1) and not 10 <= rc < 20:
                crashes.append((pdf, rc))
    if a.render_only:
        for pdf, rc in crashes:
            print('CRASH', rc, pdf)
        print(f'RESULT pages=0 either=0 mutool=0 baseline=0 crashes={len(crashes)} counts=0,0,0,0,0')
        return 0
    mu = cmp.index(os.path.join(work, 'mutool'))
    pp = cmp.index(os.path.join(work, 'poppler'))
    ref_names = sorted(set(mu) | set(pp))
    if a.only:
        ref_names = [n for n in ref_names if re.sub(r'-\d+$', '', n) in bases]
    mine = cmp.index(out)
    other = cmp.index(a.compare_with) if a.compare_with else None
    n = either = with_mu = base_n = base_match = 0
    differing = []
    for name in ref_names:
        n += 1
        o = mine.get(name)
        if other is not None:
            ok = (o is None and name not in other) or (o is not None and name in other and matches(cmp, other[name], o))
            either += ok
            if not ok:
                differing.append(name)
            continue
        m_ok = o is not None and name in mu and matches(cmp, mu[name], o)
        p_ok = o is not None and name in pp and matches(cmp, pp[name], o)
        with_mu += m_ok
        either += m_ok or p_ok
        if not (m_ok or p_ok):
            differing.append(name)
        if name in mu:
            base_n += 1
            base_match += name in pp and matches(cmp, mu[name], pp[name])
    for name in differing:
        print('DIFF', name)
    for pdf, rc in crashes:
        print('CRASH', rc, pdf)
    pct = lambda k, d: 100.0 * k / d if d else 0.0
    if other is not None:
        print(f'pages {n}, matching the other device {either} ({pct(either, n):.1f}%)')
        print(f'RESULT pages={n} either={pct(either, n):.2f} mutool=0 baseline=0 crashes={len(crashes)} '
              f'counts={n},{either},0,0,0')
        return 0
    print(f'pages {n}: either reference {either} ({pct(either, n):.1f}%), mutool {with_mu} ({pct(with_mu, n):.1f}%); '
          f'pdftoppm matching mutool {base_match}/{base_n} ({pct(base_match, base_n):.1f}%)')
    print(f'RESULT pages={n} either={pct(either, n):.2f} mutool={pct(with_mu, n):.2f} '
          f'baseline={pct(base_match, base_n):.2f} crashes={len(crashes)} '
          f'counts={n},{either},{with_mu},{base_n},{base_match}')
    return 0

if __name__ == '__main__':
    sys.exit(main())
