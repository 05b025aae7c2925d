// Every corpus file that loads, saved through the controller in full and incrementally: the
// outside checker reports nothing the original did not, the text of every page stays, full
// saves start with the program's header and incremental saves keep the original as a prefix.
// Pages 1 and 2 of every tenth file are also rendered by a reference renderer from the original
// and from the full save and compared. Built with PARDEEL_SAVE_ROAD_SAMPLE=n it runs every n-th
// file only, for the sanitizer build.
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include "../engine/corpusrows.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "tests/rendercompare.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "tests/support/inputreadings.h"
#include "tests/support/testfiles.h"

namespace {

// The checker's exit code: 0 clean, 3 warnings, 2 errors (-1 crashed, -2 did not end). The
// readers start without copying this process (SpawnProgram): thousands of copies of a program
// with widgets cost more than the readers' own work on small files. Of an original (a corpus
// file), the answer another test had is taken.
int Check(const QString& path, bool original = false) {
    const QStringList args{"--check", path};
    return (original ? InputReading("qpdf", args, path, 120000) : SpawnProgram("qpdf", args, 120000)).code;
}

// Nothing new: a clean original stays clean, one with warnings gets no errors.
bool NoNewComplaints(int original, int saved) {
    if (saved == 0)
        return true;
    if (original == 2)
        return saved == 2 || saved == 3;
    return original == 3 && saved == 3;
}

QString Text(const QString& path, bool original = false) {
    const QStringList args{"-q", "-enc", "UTF-8", path, "-"};
    const ProbeRun run = original ? InputReading("pdftotext", args, path, 120000) : SpawnProgram("pdftotext", args, 120000);
    return run.code == 0 ? QString::fromUtf8(run.out + run.err) : QString();
}

QString SharedDir() {
    return qEnvironmentVariable("PARDEEL_SHARED_DIR", CorpusDir() + "/..");
}

// Files whose page the reference renderer draws differently once saved, for a known reason.
QString RenderChangesOnSave(const QString& file) {
    static const QHash<QString, QString> known{
        {"pdfjs/bug1844583.pdf",
         "the form asks for NeedAppearances and its field's stored appearance shows \"Dlrow Olleh\" against the "
         "value \"Hello World\": the controller rebuilds the appearance from the value, mutool draw of the "
         "original shows the stale one"},
        {"pdfjs/bug1844576.pdf",
         "the form asks for NeedAppearances: the controller rebuilds the text field's appearance with the solid "
         "black border its /MK and missing /BS give, mutool draw of the original shows the stored bevelled one"}};
    return known.value(QDir(CorpusDir()).relativeFilePath(file));
}

}  // namespace

class TestControllerSaveCorpus : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;
    int saved = 0;
    int rendered = 0;
    int fileIndex = 0;

private slots:
    void initTestCase() {
        InstallProbedPages();
        QVERIFY(dir.isValid());
        FPDF_InitLibrary();
        area = new TestScrollArea;
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        delete area;
        FPDF_DestroyLibrary();
    }

#ifdef PARDEEL_SAVE_ROAD_SAMPLE
    // The sanitizer build runs a spread sample: every n-th corpus file, one per row.
    void saveRoad_data() {
        QTest::addColumn<QStringList>("files");
        const QStringList files = CorpusFiles();
        const QDir corpus(CorpusDir());
        for (int i = 0; i < files.size(); i += PARDEEL_SAVE_ROAD_SAMPLE)
            QTest::newRow(qPrintable(corpus.relativeFilePath(files[i]))) << QStringList{files[i]};
        if (files.isEmpty())
            QTest::newRow("no corpus") << QStringList();
    }
#else
    void saveRoad_data() { AddCorpusRows(8); }
#endif
    void saveRoad() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        for (const QString& file : files) {
            const int index = fileIndex++;
            if (doc->LoadPDF(file, QString()) != 0)
                continue;
            const QString name = QFileInfo(file).fileName();
            const QString full = dir.filePath("full/" + name), incremental = dir.filePath("inc/" + name);
            QDir().mkpath(dir.filePath("full"));
            QDir().mkpath(dir.filePath("inc"));
            const QByteArray original = ReadFile(file);
            // A document our reader finds no page in is not written: the file would open nowhere.
            if (doc->GetCPDFDocument()->GetPageCount() == 0) {
                QVERIFY2(!doc->SaveFile(full, nullptr, false) && !doc->LastSaveError().isEmpty(), qPrintable(file));
                QVERIFY2(!QFileInfo::exists(full), qPrintable(file));
                continue;
            }
            QVERIFY2(doc->SaveFile(full, nullptr, false), qPrintable(file));
            QVERIFY2(doc->SaveFile(incremental, nullptr, true), qPrintable(file));
            ++saved;

            const QByteArray fullBytes = ReadFile(full);
            const int digit = doc->GetCPDFDocument()->GetFileVersion() % 10;
            // The full save writes a cross-reference stream: PDF 1.5 at least.
            const QByteArray header =
                "%PDF-1." + QByteArray::number(digit ? std::max(digit, 5) : 7) + "\r\n%JXV-5.98\r\n";
            // A file without a readable version gets the engine's choice.
            QVERIFY2(fullBytes.startsWith(header) || (digit == 0 && fullBytes.startsWith("%PDF-1.")),
                     qPrintable(file + ": " + QString::fromLatin1(fullBytes.left(22))));
            // A file whose cross-reference data was rebuilt, and a dynamic XFA form, are saved in
            // full whatever the request says.
            CPDF_Document* engineDoc = doc->GetCPDFDocument();
            CPDF_Dictionary* root = engineDoc->GetRoot();
            CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
            const bool dynamicXfa = acroForm && acroForm->KeyExist("XFA") && root->GetBooleanBy("NeedsRendering", false);
            const QByteArray incBytes = ReadFile(incremental);
            if (engineDoc->GetParser()->IsXRefRebuilt() || dynamicXfa) {
                QVERIFY2(incBytes.startsWith("%PDF-1.") && !incBytes.startsWith(original), qPrintable(file));
            } else {
                QVERIFY2(incBytes.startsWith(original), qPrintable(file));
                QVERIFY2(!incBytes.mid(original.size()).contains("%PDF-1."), qPrintable(file));
            }

            const int before = Check(file, true);
            QVERIFY2(NoNewComplaints(before, Check(full)), qPrintable(file + " (full save)"));
            QVERIFY2(NoNewComplaints(before, Check(incremental)), qPrintable(file + " (incremental save)"));
            const QString text = Text(file, true);
            if (!text.isNull()) {
                QVERIFY2(Text(full) == text, qPrintable(file + " (full save text)"));
                QVERIFY2(Text(incremental) == text, qPrintable(file + " (incremental save text)"));
            }
#ifdef PARDEEL_SAVE_ROAD_SAMPLE
            // The renders are the outside renderers' work, unchanged by the sanitizers.
            const bool compareRenders = false;
#else
            const bool compareRenders = index % 10 == 0;
#endif
            const QString renderChanges = RenderChangesOnSave(file);
            if (compareRenders && before == 0 && !renderChanges.isEmpty())
                qInfo().noquote() << file << ": renders not compared:" << renderChanges;
            if (compareRenders && before == 0 && renderChanges.isEmpty()) {
                const QString a = dir.filePath("ref-a"), b = dir.filePath("ref-b");
                QDir(a).removeRecursively();
                QDir(b).removeRecursively();
                const QString tool = SharedDir() + "/tools/reference-render.sh";
                RunTool("sh", {tool, file, a, "50", "1-2"});
                RunTool("sh", {tool, full, b, "50", "1-2"});
                const QString mismatch = RenderMismatch(a, b);
                QVERIFY2(mismatch.isEmpty(), qPrintable(file + ": " + mismatch));
                ++rendered;
            }
            QFile::remove(full);
            QFile::remove(incremental);
        }
    }

    void totals() {
        qInfo("saved %d corpus files in full and incrementally; compared renders of %d", saved, rendered);
        QVERIFY(saved > 0);
    }
};

QTEST_MAIN(TestControllerSaveCorpus)

#include "tst_controllersavecorpus.moc"
