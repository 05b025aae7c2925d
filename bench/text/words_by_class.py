#!/usr/bin/python3
"""Words pdftotext finds on a page that our text of the page lacks, counted by class.

Run by hand (never by CI), from a built tree:

    /usr/bin/python3 bench/text/words_by_class.py --probe build/bin/pdfprobe [--corpus DIR]
        [--jobs N] [--list CLASS] [--only FILE ...]

Every PDF file below the corpus folder is read by `pdftotext -enc UTF-8` and by `pdfprobe text`,
page by page; words are runs of characters between white space, counted as a multiset per page
(as the corpus text test counts them). Each word pdftotext has more often than we do is put in
the first class that explains it:

  outside-bmp   the word holds a character above U+FFFF
  ligatures     the word holds a ligature (U+FB00-U+FB06), or equals one of our words once both
                are taken to compatibility form (NFKC): a ligature on one side, its letters on
                the other
  accents       the word holds a combining mark (pdftotext puts an accent drawn over a letter
                into the letter's word as a combining mark; we keep it where it is drawn)
  hyphenation   two of our consecutive words, the first ending in a hyphen, make the word without
                it (pdftotext joins a word broken by a hyphen at the end of a line; we keep the
                hyphen and the line break as drawn)
  annotations   the word is in our text of the page once qpdf has drawn the page's annotation
                and field appearances into its content (--flatten-annotations=all)
  no-gap-splits the word lies inside one of our words (we joined it to a neighbour), and
                pdftotext's own box of the word touches a neighbour's on its line (less than a
                tenth of the line's height apart): pdftotext sets a blank where the page shows
                none (after a sub- or superscript, where TeX leaves its 0.5 pt), and our word
                is what the page shows
  word-breaks   the word lies inside one of our words (we joined it to a neighbour), or two to
                four of our consecutive words make it (we split it at a glyph gap)
  type3-symbol  the page uses a Type 3 font or a symbolic font without a ToUnicode map
                (pdffonts), and no class above explains the word
  other         the rest

Prints the totals, the share of pdftotext's words we hold (also counting the no-gap splits as
held: the share of the words a reader sees), and the missing words per class;
--list CLASS prints, for that class, the files with the most missing words and some of the words.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

CLASSES = ["outside-bmp", "ligatures", "accents", "hyphenation", "annotations", "no-gap-splits", "word-breaks",
           "type3-symbol", "other"]
LIGATURES = set(chr(c) for c in range(0xFB00, 0xFB07))


def run(cmd, timeout=120):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return p.stdout.decode("utf-8", "replace") if p.returncode == 0 else None


def pages_of(text):
    return text.split("\f")


def words(text):
    return text.split()


WORD_BOX = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')


def touching_words(pdf, page):
    """pdftotext's word boxes on the page whose right neighbour on their line touches them, and
    those whose left neighbour does (a box of pdftotext's ends at a change of font, so a word of
    its text may hold several)."""
    out = run(["pdftotext", "-enc", "UTF-8", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"], 60)
    if not out:
        return set(), set()
    import html
    boxes = [(float(a), float(b), float(c), float(d), html.unescape(w)) for a, b, c, d, w in WORD_BOX.findall(out)]
    ends, starts = set(), set()
    for (x0, y0, x1, y1, w), (u0, v0, u1, v1, v) in zip(boxes, boxes[1:]):
        height = max(y1 - y0, v1 - v0)
        same_line = min(y1, v1) - max(y0, v0) > 0
        if same_line and height > 0 and -0.1 * height < u0 - x1 < 0.1 * height:
            ends.add(w)
            starts.add(v)
    return ends, starts


def page_fonts_need_class(pdf, page):
    """True when pdffonts lists, for the page, a Type 3 font or a symbolic font without ToUnicode."""
    out = run(["pdffonts", "-f", str(page), "-l", str(page), pdf], 60)
    if not out:
        return False
    for line in out.splitlines()[2:]:
        # name type encoding emb sub uni object ID: the last five columns are fixed.
        cols = line.split()
        if len(cols) < 7:
            continue
        uni = cols[-3]
        if "Type 3" in line and uni == "no":
            return True
        if uni == "no" and ("Symbol" in line or "Dingbat" in line or "Wingding" in line):
            return True
    return False


def classify_file(pdf, probe):
    """Per-class missing counts of one file, with the missing words themselves; None if unread."""
    ref = run(["pdftotext", "-enc", "UTF-8", pdf, "-"])
    if ref is None:
        return None
    ours = run([probe, "text", pdf])
    if ours is None:
        return None
    ref_pages, our_pages = pages_of(ref), pages_of(ours)
    flat_pages = None
    result = {"total": 0, "matched": 0, "missing": collections.Counter(), "words": collections.defaultdict(list)}
    for i in range(min(len(ref_pages), len(our_pages))):
        ref_words = collections.Counter(words(ref_pages[i]))
        if not ref_words:
            continue
        our_list = words(our_pages[i])
        our_words = collections.Counter(our_list)
        missing = collections.Counter()
        for w, n in ref_words.items():
            result["total"] += n
            have = min(n, our_words.get(w, 0))
            result["matched"] += have
            if n > have:
                missing[w] = n - have
        if not missing:
            continue
        our_nfkc = collections.Counter(unicodedata.normalize("NFKC", w) for w in our_list)
        ref_nfkc = collections.Counter(unicodedata.normalize("NFKC", w) for w in ref_words.elements())
        joined = None
        touching = None
        fonts = None
        hyphen_joins = None
        for w, n in missing.items():
            if any(ord(c) > 0xFFFF for c in w):
                cls = "outside-bmp"
            elif LIGATURES & set(w) or (unicodedata.normalize("NFKC", w) != w or
                                         our_nfkc[unicodedata.normalize("NFKC", w)] > our_words[w]) and \
                    our_nfkc[unicodedata.normalize("NFKC", w)] >= ref_nfkc[unicodedata.normalize("NFKC", w)]:
                cls = "ligatures"
            elif any(unicodedata.combining(c) for c in w):
                cls = "accents"
            else:
                cls = None
                if hyphen_joins is None:
                    hyphen_joins = set(our_list[j][:-1] + our_list[j + 1] for j in range(len(our_list) - 1)
                                       if len(our_list[j]) > 1 and our_list[j][-1] in "-\u00ad")
                if w in hyphen_joins:
                    cls = "hyphenation"
                if cls is None and flat_pages is None:
                    flat_pages = []
                    with tempfile.TemporaryDirectory() as tmp:
                        flat = os.path.join(tmp, "flat.pdf")
                        subprocess.run(["qpdf", "--flatten-annotations=all", pdf, flat],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        if os.path.exists(flat):
                            flat_pages = pages_of(run([probe, "text", flat]) or "")
                if cls is None and i < len(flat_pages) and collections.Counter(words(flat_pages[i]))[w] > our_words[w]:
                    cls = "annotations"
                if cls is None:
                    if joined is None:
                        joined = set()
                        for k in range(2, 5):
                            for j in range(len(our_list) - k + 1):
                                joined.add("".join(our_list[j:j + k]))
                    inside = any(w in o and o != w and (len(w) >= 3 or o.startswith(w) or o.endswith(w))
                                 for o in our_words)
                    if w in joined or inside:
                        cls = "word-breaks"
                        if inside:
                            if touching is None:
                                touching = touching_words(pdf, i + 1)
                            ends, starts = touching
                            if any(w.endswith(e) for e in ends) or any(w.startswith(b) for b in starts):
                                cls = "no-gap-splits"
                if cls is None:
                    if fonts is None:
                        fonts = page_fonts_need_class(pdf, i + 1)
                    cls = "type3-symbol" if fonts else "other"
            result["missing"][cls] += n
            result["words"][cls].append((w, n))
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--corpus", default=os.environ.get("PARDEEL_CORPUS_DIR", "/work/shared/corpus"))
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--list", choices=CLASSES)
    ap.add_argument("--only", nargs="+")
    a = ap.parse_args()
    pdfs = a.only or sorted(os.path.join(r, f) for r, _, fs in os.walk(a.corpus) for f in fs
                            if f.lower().endswith(".pdf"))
    total = matched = files = 0
    missing = collections.Counter()
    per_file = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for pdf, r in zip(pdfs, pool.map(lambda p: classify_file(p, a.probe), pdfs)):
            if r is None or r["total"] == 0:
                continue
            files += 1
            total += r["total"]
            matched += r["matched"]
            missing.update(r["missing"])
            for cls, ws in r["words"].items():
                per_file[cls].append((sum(n for _, n in ws), os.path.relpath(pdf, a.corpus), [w for w, _ in ws]))
    pct = lambda k: 100.0 * k / total if total else 0.0
    print(f"files {files}, pdftotext words {total}, ours {matched} ({pct(matched):.2f}%); "
          f"with the no-gap splits {matched + missing['no-gap-splits']} ({pct(matched + missing['no-gap-splits']):.2f}%)")
    for cls in CLASSES:
        print(f"  {cls:13} missing {missing[cls]:7d} ({pct(missing[cls]):.2f}% of the words)")
    if a.list:
        for n, name, ws in sorted(per_file[a.list], reverse=True)[:25]:
            print(f"{a.list} {name}: {n} missing: {' '.join(ws[:12])}")
    print(f"RESULT words={total} matched={matched} " +
          " ".join(f"{cls}={missing[cls]}" for cls in CLASSES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
