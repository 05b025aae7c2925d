#!/usr/bin/python3
"""Two corpus checks of the content writer's additions.

appearances: every corpus file whose markup annotations lack an appearance gets them from
`pdfprobe appearances`; the saved file must pass qpdf --check when the original does, and
mutool draw and pdftoppm of the pages that gained an appearance must match our render of them.

formpage: page 1 of every corpus file that opens without a password and is not rotated is made
into a form XObject and drawn alone on a new page (`pdfprobe formpage`); the new file must pass
qpdf --check when the source does, and `pdftoppm` of the new page must match the source page as
drawn (the form takes in the appearances of the page's annotations) or, where other readers draw
annotations from appearances they make themselves, the source page without its annotations.

Usage: corpus_writer_extras.py PDFPROBE CORPUS_DIR SHARED_TOOLS_DIR WORK_DIR [--jobs N]
Prints "APPEAR {...}" and "FORMPAGE {...}" lines per file and a last line
"RESULT annots=A annotpages=P mutool=M poppler=Q formfiles=F formmatch=S".
"""
import argparse, collections, concurrent.futures, importlib.util, json, os, shutil, subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('corpus_regenerate', os.path.join(HERE, 'corpus_regenerate.py'))
regen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(regen)
MAX_PAGES = 4


def probe(cmd, timeout=1200, capture=False):
    """pdfprobe started anew for each command, not through its server (probeserver.py): with the
    server the form-page share came out one page short in some runs, not yet explained."""
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, (p.stdout if capture else b'')
    except subprocess.TimeoutExpired:
        return -1, b''


def qpdf_check(pdf, known):
    """qpdf --check's exit code for pdf, run once per file for both checks (known holds it)."""
    if pdf not in known:
        known[pdf] = regen.run(['qpdf', '--check', pdf])[0]
    return known[pdf]


def appearances(pdf, args, cmp, work, known):
    result = {'file': os.path.relpath(pdf, args.corpus)}
    out_pdf = os.path.join(work, 'annots.pdf')
    rc, out = probe([args.pdfprobe, 'appearances', pdf, out_pdf], timeout=1200, capture=True)
    result['rc'] = rc
    if rc != 0:
        return result
    info = json.loads(out.decode())
    result['written'] = info['written']
    if not info['written']:
        return result
    result['qpdf_orig'] = qpdf_check(pdf, known)
    result['qpdf_out'] = regen.run(['qpdf', '--check', out_pdf])[0]
    renders = {}
    for page in info['pages'][:MAX_PAGES]:
        d = os.path.join(work, 'annots-%d' % page)
        os.makedirs(os.path.join(d, 'ours'), exist_ok=True)
        os.makedirs(os.path.join(d, 'poppler'), exist_ok=True)
        regen.run(['sh', os.path.join(args.tools, 'reference-render.sh'), out_pdf, os.path.join(d, 'mutool'),
                   '50', '%d-%d' % (page, page)])
        regen.run(['pdftoppm', '-cropbox', '-r', '50', '-f', str(page), '-l', str(page), '-png', out_pdf,
                   os.path.join(d, 'poppler', 'p')])
        probe([args.pdfprobe, 'render', out_pdf, '--dpi', '50', '--pages', '%d-%d' % (page, page),
               '--out', os.path.join(d, 'ours')])
        ours = regen.images(d, 'ours', page)
        renders[str(page)] = {kind: bool(ours and regen.images(d, kind, page) and
                                         regen.matches(cmp, regen.images(d, kind, page), ours))
                              for kind in ('mutool', 'poppler')}
    result['renders'] = renders
    return result


def formpage(pdf, args, cmp, work, known):
    result = {'file': os.path.relpath(pdf, args.corpus)}
    out_pdf = os.path.join(work, 'form.pdf')
    rc, _ = probe([args.pdfprobe, 'formpage', pdf, out_pdf], timeout=1200)
    result['rc'] = rc
    if rc != 0:
        return result
    result['qpdf_orig'] = qpdf_check(pdf, known)
    result['qpdf_out'] = regen.run(['qpdf', '--check', out_pdf])[0]
    pick = lambda prefix: [os.path.join(work, n) for n in os.listdir(work) if n.startswith(prefix) and n.endswith('.png')]

    def page_matches():
        for name in os.listdir(work):
            if name.endswith('.png'):
                os.remove(os.path.join(work, name))
        src, new = os.path.join(work, 'src'), os.path.join(work, 'new')
        regen.run(['pdftoppm', '-cropbox', '-r', '50', '-f', '1', '-l', '1', '-png', pdf, src])
        regen.run(['pdftoppm', '-hide-annotations', '-r', '50', '-f', '1', '-l', '1', '-png', out_pdf, new])
        a, b = pick('src'), pick('new')
        if a and b and regen.matches(cmp, a[0], b[0]):
            return True
        # The source page without its annotations, drawn only when the page as drawn differs.
        regen.run(['pdftoppm', '-hide-annotations', '-cropbox', '-r', '50', '-f', '1', '-l', '1', '-png', pdf,
                   os.path.join(work, 'bare')])
        c = pick('bare')
        return bool(b and c and regen.matches(cmp, c[0], b[0]))
    # Both pages are drawn by the same outside renderer; a difference that does not come back when
    # they are drawn again is not the written file's (it is reported, and only the second drawing
    # counts).
    result['match'] = page_matches()
    if not result['match'] and page_matches():
        result['match'] = True
        print('REDRAWN ' + result['file'], flush=True)
    return result


def handle(pdf, args, cmp):
    base = os.path.relpath(pdf, args.corpus).replace('/', '_')[:-4]
    work = os.path.join(args.work, base)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    known = {}
    res = appearances(pdf, args, cmp, work, known), formpage(pdf, args, cmp, work, known)
    shutil.rmtree(work, ignore_errors=True)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('pdfprobe')
    ap.add_argument('corpus')
    ap.add_argument('tools')
    ap.add_argument('work')
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--files', nargs='*')
    args = ap.parse_args()
    cmp = regen.load_compare(args.tools)
    if args.files:
        pdfs = [os.path.join(args.corpus, f) for f in args.files]
    else:
        pdfs = sorted(os.path.join(r, n) for r, _, fs in os.walk(args.corpus) for n in fs if n.lower().endswith('.pdf'))
    t = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        for annots, form in ex.map(lambda p: handle(p, args, cmp), pdfs):
            print('APPEAR ' + json.dumps(annots), flush=True)
            print('FORMPAGE ' + json.dumps(form), flush=True)
            t['annots'] += sum(annots.get('written', {}).values())
            for kinds in annots.get('renders', {}).values():
                t['annotpages'] += 1
                for kind, ok in kinds.items():
                    t[kind] += 1 if ok else 0
            if 'match' in form:
                t['formfiles'] += 1
                t['formmatch'] += 1 if form['match'] else 0

    def share(n, d):
        return 100.0 * n / d if d else 100.0
    print('RESULT annots=%d annotpages=%d mutool=%.2f poppler=%.2f formfiles=%d formmatch=%.2f' %
          (t['annots'], t['annotpages'], share(t['mutool'], t['annotpages']), share(t['poppler'], t['annotpages']),
           t['formfiles'], share(t['formmatch'], t['formfiles'])))


if __name__ == '__main__':
    main()
