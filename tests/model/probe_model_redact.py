"""The redact rows of probe_model_commands.py: marks applied on the document model's pages (with
PDFPROBE_REFUSE_WIDGETS set by the caller's probe), their outputs read back with pdftotext and
qpdf: the words under a mark go and the others stay, the overlay text covers the area, a widget
under a mark goes with the marks, a comment under one goes with its reply, and a page past the
last is refused with nothing written."""
import os
import subprocess


def words(path, *pages):
    args = ["pdftotext"] + [a for n in pages for a in ("-f", str(n), "-l", str(n))] + [path, "-"]
    return subprocess.run(args, capture_output=True, text=True).stdout.split()


def widgets_and_marks(path):
    # Counted over the qdf form, where every annotation dictionary stands on its own lines.
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], capture_output=True).stdout
    return qdf.count(b"/Subtype /Widget"), qdf.count(b"/Subtype /Redact")


# The objects of a one-page file with a line of text and a comment under (100..300, 600..660), a reply to the
# comment, and a second comment far from it.
def comments_pdf_objects():
    content = b"BT /F1 12 Tf 100 650 Td (Secret words here) Tj ET"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R] >>",
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (Near) /NM (n1) >>",
               b"<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (Reply) /IRT 6 0 R /NM (n2) >>",
               b"<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (Far) /NM (n3) >>"]
    return objects


def redact_rows(probe, check, failures, write_table_pdf, write_pdf, form, out):
    table = out("redact-table.pdf")
    write_table_pdf(table)
    # The middle column of the ruled table (x 222 to 372) under one mark.
    column = ["--page", "1", "--rect", "222,470,372,610"]
    for name, extra, expect in (("redact", [], None), ("redact overlay", ["--overlay-text", "WITHHELD"], "WITHHELD")):
        target = out(name.replace(" ", "-") + ".pdf")
        if not check(name, probe("redact", table, target, *column, *extra), target):
            continue
        got = words(target)
        gone = [w for w in got if w.endswith(".2")]
        kept = [f"{r}.{c}" for r in range(1, 5) for c in (1, 3) if f"{r}.{c}" not in got]
        if gone or kept or "heading" not in got:
            failures.append(f"{name}: left {gone} under the mark, lost {kept} beside it: {got}")
        if expect and expect not in got:
            failures.append(f"{name}: the overlay text {expect} is not on the page: {got}")
        if widgets_and_marks(target)[1]:
            failures.append(f"{name}: the Redact annotation stayed in the file")
    # A widget under a mark goes with it.
    target = out("redact-form.pdf")
    if check("redact form", probe("redact", form, target, "--page", "1", "--rect", "0,0,2000,2000"), target):
        before, after = widgets_and_marks(form), widgets_and_marks(target)
        if before[0] == 0 or after != (0, 0):
            failures.append(f"redact form: widgets and marks {before} before, {after} after")
    # A comment under a mark goes with its reply; the one outside it stays.
    comments = out("redact-comments-source.pdf")
    write_pdf(comments, comments_pdf_objects())
    target = out("redact-comments.pdf")
    if check("redact comments", probe("redact", comments, target, "--page", "1", "--rect", "50,550,300,700"), target):
        qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", target, "-"], capture_output=True).stdout
        left = [n for n in (b"Near", b"Reply", b"Far") if b"/Contents (" + n + b")" in qdf]
        if left != [b"Far"] or words(target):
            failures.append(f"redact comments: comments {left} and words {words(target)} left")
    # A page past the last: the reason, and nothing written.
    target = out("redact-missing.pdf")
    run = probe("redact", table, target, "--page", "2", "--rect", "0,0,100,100")
    if run.returncode != 1 or "Page 2 is not in the document (1 pages)" not in run.stderr or os.path.exists(target):
        failures.append(f"redact --page 2: exit {run.returncode}, written {os.path.exists(target)}: "
                        f"{run.stderr.strip()[-300:]}")
