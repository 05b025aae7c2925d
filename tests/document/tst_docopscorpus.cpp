// Comments and form data exchanged through FDF files and attachments deleted, on files of the
// corpus.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "engine/api/fpdfview.h"
#include "engine/forms/cfdf_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "pageopsfixtures.h"
#include "productpage.h"

namespace {

// Loads corpus PDFs into ControllerView objects, moves data out and back in or removes it, saves
// the result into a shared temporary directory and reads it again. Comments are compared as text
// summaries built from the engine's own dictionaries, while form values and attachments are judged
// by the output of qpdf and pdfdetach, so an error the engine makes alike in writing and reading
// still shows. The modified flag is checked around the operations, since a call that changes
// nothing must leave it clear. A test whose corpus file is absent is skipped.
const QStringList kExported{"Text", "Highlight", "Underline", "StrikeOut", "Stamp", "FreeText", "FileAttachment",
                            "Caret"};

// Kind, rectangle and contents of the exchanged comments, per page.
QStringList CommentSummary(CPDF_Document* doc) {
    // Lines follow page order, then the order within Annots. The lists are later compared element
    // by element, so an import that reorders comments fails too.
    QStringList out;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Array* annots = doc->GetPage(i)->GetArrayBy("Annots");
        for (int k = 0; annots && k < annots->GetCount(); ++k) {
            CPDF_Dictionary* a = annots->GetDictAt(k);
            // A null entry gets an empty subtype, which the filter below rejects, so the
            // dictionary can be dereferenced after it.
            const QString subtype = QString::fromLatin1(a ? a->GetNameBy("Subtype").c_str() : "");
            if (!kExported.contains(subtype))
                continue;
            const CFX_FloatRect r = a->GetRectBy("Rect");
            // Rounding absorbs small differences in how coordinates are written: a Text comment on
            // the first page at 10.2, 20.6, 30, 40 gives "0 Text 10 21 30 40" and its contents.
            // Contents is substituted last, so a "%1" typed in a comment stays as it is.
            out << QString("%1 %2 %3 %4 %5 %6 %7")
                       .arg(i)
                       .arg(subtype)
                       .arg(qRound(r.left))
                       .arg(qRound(r.bottom))
                       .arg(qRound(r.right))
                       .arg(qRound(r.top))
                       .arg(QString::fromStdWString(a->GetUnicodeTextBy("Contents").str()));
        }
    }
    return out;
}

QString Corpus(const QString& rel) {
    return QDir(CorpusDir()).filePath(rel);
}

}  // namespace

// The temporary directory is shared by the tests, so each output needs its own file name, and
// "missing.fdf" must never be created.
class TestDocOpsCorpus : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { FPDF_InitLibrary(); InstallProbedPages(); }

    void fdfRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("pdfjs comments") << "pdfjs/comments.pdf";
        QTest::newRow("annotations sample") << "samples/024-annotations/annotated_pdf.pdf";
    }
    void fdfRoundTrip() {
        QFETCH(QString, file);
        const QString source = Corpus(file);
        if (!QFile::exists(source))
            QSKIP("corpus file missing");
        // The base name keeps the data rows apart: "comments.fdf" for one, "annotated_pdf.fdf" for
        // the other.
        const QString fdfPath = dir.filePath(QFileInfo(file).baseName() + ".fdf");

        ControllerView a;
        QCOMPARE(a.doc->LoadPDF(source, ""), 0);
        const QStringList original = CommentSummary(a.doc->GetCPDFDocument());
        // With no comments to exchange, the later comparisons would pass on empty lists.
        QVERIFY(!original.isEmpty());
        // Names are gathered before the export, because the export may give names to comments that
        // lack one.
        QSet<QString> named;
        for (int i = 0; i < a.doc->PageCount(); ++i) {
            CPDF_Array* annots = a.doc->GetCPDFDocument()->GetPage(i)->GetArrayBy("Annots");
            for (int k = 0; annots && k < annots->GetCount(); ++k)
                if (CPDF_Dictionary* d = annots->GetDictAt(k); d && d->KeyExist("NM"))
                    named.insert(QString::fromLatin1(d->GetStringBy("NM").c_str()));
        }
        // Cleared here so that the flag checked after the export reflects the export alone.
        a.doc->SetModified(false);
        a.doc->ExportCommentsData(fdfPath);

        std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(CFX_WideString(fdfPath.toStdWString()));
        QVERIFY(fdf && fdf->GetAnnots());
        // Equal counts mean that annotations of other kinds, such as links, stay out of the FDF.
        QCOMPARE(fdf->GetAnnots()->GetCount(), original.size());
        bool added = false;
        for (int i = 0; i < fdf->GetAnnots()->GetCount(); ++i) {
            CPDF_Dictionary* d = fdf->GetAnnots()->GetDictAt(i);
            QVERIFY(d->KeyExist("Page"));
            QCOMPARE(d->GetIntegerBy("Page"), d->GetIntegerBy("Parent"));
            // Both keys point to objects of the source PDF, which mean nothing inside the FDF.
            QVERIFY(!d->KeyExist("P") && !d->KeyExist("Popup"));
            const QString nm = QString::fromLatin1(d->GetStringBy("NM").c_str());
            // A name absent from the source was made during export. It must be a UUID without
            // braces: 32 hex digits and 4 hyphens make 36 characters, where braces would make 38.
            if (!named.contains(nm)) {
                QCOMPARE(nm.size(), 36);
                QVERIFY(!nm.contains('{'));
                added = true;
            }
        }
        // Exporting counts as a modification exactly when it had to create a name.
        QCOMPARE(a.doc->IsModifiedFlag(), added);

        // Into a copy without comments.
        ControllerView b;
        QCOMPARE(b.doc->LoadPDF(source, ""), 0);
        for (int i = 0; i < b.doc->PageCount(); ++i)
            b.doc->GetCPDFDocument()->GetPage(i)->RemoveAt("Annots");
        b.doc->ImportAnnotationsFromFDF(dir.filePath("missing.fdf"));
        QVERIFY(!b.doc->IsModifiedFlag());
        b.doc->ImportAnnotationsFromFDF(fdfPath);
        QVERIFY(b.doc->IsModifiedFlag());
        // The pages were stripped of annotations before, so whatever matches here came from the
        // FDF.
        QCOMPARE(CommentSummary(b.doc->GetCPDFDocument()), original);

        const QString saved = dir.filePath(QFileInfo(file).baseName() + "-imported.pdf");
        QVERIFY(SaveControllerCopy(b.doc, saved));
        int code = -1;
        RunTool("qpdf", {"--check", saved}, &code);
        // qpdf exits with 3 when it has only warnings, which is accepted here; errors give 2. The
        // initial -1 fails if no exit code is delivered.
        QVERIFY(code == 0 || code == 3);
        ControllerView c;
        QCOMPARE(c.doc->LoadPDF(saved, ""), 0);
        QCOMPARE(CommentSummary(c.doc->GetCPDFDocument()), original);
    }

    // Field values exported to FDF and imported into the untouched file give the same values,
    // as the outside reader sees them after a save.
    void formDataRoundTrip() {
        const QString source = Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf");
        if (!QFile::exists(source))
            QSKIP("corpus file missing");
        // Maps each field's full name to its value as qpdf reports it. Output that is not valid
        // JSON yields an empty map, and of fields sharing a full name the last one wins.
        auto values = [](const QString& path) {
            QMap<QString, QString> out;
            const QJsonObject form = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=acroform", path})
                                                                 .toUtf8())
                                         .object()
                                         .value("acroform")
                                         .toObject();
            for (const QJsonValue& f : form.value("fields").toArray())
                out[f.toObject().value("fullname").toString()] = f.toObject().value("value").toVariant().toString();
            return out;
        };
        const QMap<QString, QString> untouched = values(source);

        // Filled in through the engine's field dictionaries, then saved.
        ControllerView a;
        QCOMPARE(a.doc->LoadPDF(source, ""), 0);
        // Only top-level fields are visited; children under Kids are not searched.
        CPDF_Array* fields = a.doc->GetCPDFDocument()->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields");
        for (int i = 0; i < fields->GetCount(); ++i) {
            CPDF_Dictionary* f = fields->GetDictAt(i);
            const QString name = f->GetUnicodeTextBy("T").ToQString();
            if (name == "Name") {
                // The ampersand and accented letters make the text encoding part of the round
                // trip.
                f->SetAtString("V", CFX_WideString::FromQString(QStringLiteral("Ada Lovelace & Ünïcode")));
            } else if (name == "Check") {
                // V holds the value and AS selects the appearance shown, so the two must name the
                // same state.
                f->SetAtName("V", "Yes");
                f->SetAtName("AS", "Yes");
            }
        }
        // The values were written straight into the dictionaries, so the flag is set by hand
        // before saving.
        a.doc->SetModified(true);
        const QString filled = dir.filePath("filled.pdf");
        QVERIFY(SaveControllerCopy(a.doc, filled));
        const QMap<QString, QString> expected = values(filled);
        QVERIFY(expected.value("Name").contains("Lovelace"));
        QCOMPARE(expected.value("Check"), QString("/Yes"));
        // If filling changed nothing, an import that does nothing would pass the final comparison.
        QVERIFY(expected != untouched);

        ControllerView b;
        QCOMPARE(b.doc->LoadPDF(filled, ""), 0);
        const QString fdfPath = dir.filePath("form.fdf");
        b.doc->ExportFormData(fdfPath);
        QVERIFY(QFile::exists(fdfPath));

        // Starts from the unfilled source, so the expected values can only arrive through the FDF.
        ControllerView c;
        QCOMPARE(c.doc->LoadPDF(source, ""), 0);
        c.doc->ImportFormData(dir.filePath("missing.fdf"));
        QVERIFY(!c.doc->IsModifiedFlag());
        c.doc->ImportFormData(fdfPath);
        QVERIFY(c.doc->IsModifiedFlag());
        const QString imported = dir.filePath("form-imported.pdf");
        QVERIFY(SaveControllerCopy(c.doc, imported));
        int code = -1;
        RunTool("qpdf", {"--check", imported}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(values(imported), expected);
    }

    void deleteAttachment() {
        const QString source = Corpus("samples/025-attachment/with-attachment.pdf");
        if (!QFile::exists(source))
            QSKIP("corpus file missing");
        QVERIFY(RunTool("pdfdetach", {"-list", source}).startsWith("1 embedded files"));
        ControllerView v;
        QCOMPARE(v.doc->LoadPDF(source, ""), 0);
        CPDF_Dictionary* names = v.doc->GetCPDFDocument()->GetRoot()->GetDictBy("Names");
        CPDF_Array* list = names->GetDictBy("EmbeddedFiles")->GetArrayBy("Names");
        // A name tree's Names array alternates key and value, so one attachment takes two entries
        // and its file specification sits at index 1.
        QVERIFY(list && list->GetCount() == 2);
        // The file specification is written in place: it is known by its embedded file stream.
        CPDF_Dictionary* files = list->GetDictAt(1) ? list->GetDictAt(1)->GetDictBy("EF") : nullptr;
        // The stream must be an indirect reference, as its object number serves as the
        // attachment's identifier below.
        QVERIFY(files && files->GetElement("F") && files->GetElement("F")->IsReference());
        const int spec = int(files->GetElement("F")->AsReference()->GetRefObjNum());
        v.doc->DeleteAttach({spec + 1000}, {0});  // no such attachment: nothing happens
        QVERIFY(!v.doc->IsModifiedFlag());
        v.doc->DeleteAttach({spec}, {0});
        QVERIFY(v.doc->IsModifiedFlag());
        const QString saved = dir.filePath("no-attachment.pdf");
        QVERIFY(SaveControllerCopy(v.doc, saved));
        // Counted by an outside reader in the saved file, so the deletion must survive the save.
        QCOMPARE(RunTool("pdfdetach", {"-list", saved}).trimmed(), QString("0 embedded files"));
    }
};

QTEST_MAIN(TestDocOpsCorpus)
#include "tst_docopscorpus.moc"
