// Saves every corpus file that qpdf finds clean and checks the results with qpdf: a full save
// (with and without object streams) must be clean with the same page count, and an incremental
// update must keep the original bytes as an exact prefix (and be clean too). A full save of
// `pdfprobe save` keeps every signature of a signed corpus file as valid as it was.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_cpucount.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "tests/engine/corpusrows.h"
#include "tests/support/inputreadings.h"

namespace {

const QString kProbe = QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe");

// The signatures of a file as `pdfprobe verify` judges them: "field: status" each.
QStringList VerifiedSignatures(const QString& file) {
    const ProbeRun run = SpawnProgram(kProbe, {"verify", file}, 120000);
    QStringList verdicts;
    for (const QJsonValue& v : QJsonDocument::fromJson(run.out).array())
        verdicts << v.toObject().value("field").toString() + ": " + v.toObject().value("status").toString();
    return verdicts;
}

// How many signatures pdfsig finds valid (-1: pdfsig is not installed).
int PdfsigValid(const QString& file) {
    if (QStandardPaths::findExecutable("pdfsig").isEmpty())
        return -1;
    const ProbeRun run = SpawnProgram("pdfsig", {file}, 120000);
    return run.out.count("Signature Validation: Signature is Valid.");
}

struct Outcome {
    QString file;
    QStringList problems;
    bool skipped = false;
    QString note;
};

// One qpdf run: the --check verdict (empty when clean, else the first complaints) and the
// page count (-1 when unknown). Started without copying this process (SpawnProgram): it runs for
// every corpus file. Of an input (a corpus file), the answer another test had is taken.
QString QpdfCheck(const QString& file, int* pages, bool input = false) {
    *pages = -1;
    const QStringList args{"--check", "--show-npages", file};
    const ProbeRun run = input ? InputReading("qpdf", args, file, 120000) : SpawnProgram("qpdf", args, 120000);
    if (run.code == -2)
        return "qpdf --check timed out";
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    bool ok = false;
    int n = lines.isEmpty() ? -1 : lines.last().trimmed().toInt(&ok);
    if (ok)
        *pages = n;
    if (run.code == 0)
        return QString();
    QStringList interesting;
    const QList<QByteArray> all = lines + run.err.split('\n');
    for (const QByteArray& line : all) {
        if (line.startsWith("WARNING") || line.startsWith("qpdf:") || line.contains("error"))
            interesting << QString::fromLatin1(line);
        if (interesting.size() >= 3)
            break;
    }
    return QString("qpdf --check exit %1: %2").arg(run.code).arg(interesting.join(" | "));
}

bool WriteFile(const QString& path, const std::string& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data.data(), data.size()) == qint64(data.size());
}

Outcome CheckOne(const QString& file, int expectedPages, const QString& tmpDir) {
    Outcome r;
    r.file = file;
    FPDF_DOCUMENT handle = FPDF_LoadDocument(QFile::encodeName(file).constData(), nullptr);
    if (!handle) {
        r.problems << QString("our load failed with code %1").arg(FPDF_GetLastError());
        return r;
    }
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    if (doc->GetPageCount() != expectedPages) {
        // The loader's own corpus test covers page-list fidelity; the writer can only keep
        // what was loaded.
        r.skipped = true;
        r.note = QString("loaded %1 pages, qpdf sees %2").arg(doc->GetPageCount()).arg(expectedPages);
        FPDF_CloseDocument(handle);
        return r;
    }
    const QString base = tmpDir + "/" + QString::number(qHash(file), 16);
    struct Form {
        const char* name;
        FX_DWORD flags;
    };
    for (const Form& form :
         {Form{"full save", 0u}, Form{"full save with object streams", FPDFCREATE_OBJECTSTREAM}}) {
        CFX_MemoryFileWrite sink;
        CPDF_Creator creator(doc);
        if (!creator.Create(&sink, form.flags)) {
            r.problems
                << QString("%1 failed: %2").arg(form.name, CPDF_Creator::ErrorText(creator.GetLastError()));
            continue;
        }
        const QString out = base + (form.flags ? "-objstm.pdf" : "-full.pdf");
        if (!WriteFile(out, sink.GetData())) {
            r.problems << "cannot write the output";
            continue;
        }
        int pages = -1;
        QString problems = QpdfCheck(out, &pages);
        if (!problems.isEmpty())
            r.problems << QString("%1: %2").arg(form.name, problems);
        if (pages != expectedPages)
            r.problems << QString("%1: %2 pages instead of %3").arg(form.name).arg(pages).arg(expectedPages);
        QFile::remove(out);
    }

    // Incremental update after a change of the Info dictionary.
    QFile original(file);
    original.open(QIODevice::ReadOnly);
    const QByteArray originalBytes = original.readAll();
    CPDF_Dictionary* info = doc->GetOrCreateInfo();
    if (info)
        info->SetAtString("Subject", CFX_ByteString("incremental update check"));
    CFX_MemoryFileWrite sink;
    CPDF_Creator creator(doc);
    const bool ok = creator.Create(&sink, FPDFCREATE_INCREMENTAL);
    if (doc->IsXRefRebuilt()) {
        if (ok || creator.GetLastError() != CPDF_Creator::Error::IncrementalNeedsValidFile)
            r.problems << "incremental save of a repaired file did not fail clearly";
    } else if (!ok) {
        r.problems
            << QString("incremental save failed: %1").arg(CPDF_Creator::ErrorText(creator.GetLastError()));
    } else {
        const std::string& data = sink.GetData();
        if (data.size() <= size_t(originalBytes.size()) ||
            QByteArray::fromRawData(data.data(), originalBytes.size()) != originalBytes) {
            r.problems << "incremental save does not start with the original bytes";
        } else {
            const QString out = base + "-incr.pdf";
            WriteFile(out, data);
            int pages = -1;
            QString problems = QpdfCheck(out, &pages);
            if (!problems.isEmpty())
                r.problems << QString("incremental save: %1").arg(problems);
            if (pages != expectedPages)
                r.problems
                    << QString("incremental save: %1 pages instead of %2").arg(pages).arg(expectedPages);
            QFile::remove(out);
        }
    }
    FPDF_CloseDocument(handle);
    return r;
}

// Functors for QtConcurrent (Qt 5 cannot deduce a lambda's result type).
struct QpdfVerdict {
    using result_type = int;
    int operator()(const QString& f) const {
        int pages = -1;
        return QpdfCheck(f, &pages, true).isEmpty() ? pages : -1;
    }
};

struct SaveCheck {
    using result_type = Outcome;
    QMap<QString, int> clean;
    QString dir;
    Outcome operator()(const QString& f) const { return CheckOne(f, clean.value(f), dir); }
};

}  // namespace

class TestWriterCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The pool's threads end first, so the per-thread state the crypto library keeps for them
    // is freed rather than reported as leaked.
    void cleanupTestCase() {
        QThreadPool::globalInstance()->waitForDone();
        FPDF_DestroyLibrary();
    }
    void saveCleanFiles_data() { AddCorpusRows(40); }
    void saveCleanFiles();
    void someFilesChecked();
    void fullSaveKeepsSignatures();

private:
    int m_Files = 0;
    int m_Clean = 0;
    int m_Checked = 0;
};

void TestWriterCorpus::initTestCase() {
    FPDF_InitLibrary();
    if (QStandardPaths::findExecutable("qpdf").isEmpty())
        QSKIP("qpdf is not installed");
    // One file per core the process may use: more at a time only wait for each other.
    QThreadPool::globalInstance()->setMaxThreadCount(FX_AllowedCoreCount());
}

// qpdf's verdict on the batch first (clean file: its page count), then ours on the clean ones.
void TestWriterCorpus::saveCleanFiles() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    const QList<int> pages = QtConcurrent::blockingMapped<QList<int>>(files, QpdfVerdict());
    QMap<QString, int> clean;
    for (int i = 0; i < files.size(); ++i) {
        if (pages[i] >= 0)
            clean.insert(files[i], pages[i]);
    }
    m_Files += files.size();
    m_Clean += clean.size();
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    SaveCheck check;
    check.clean = clean;
    check.dir = tmp.path();
    const QList<Outcome> outcomes = QtConcurrent::blockingMapped<QList<Outcome>>(clean.keys(), check);
    QStringList failures;
    for (const Outcome& o : outcomes) {
        if (o.skipped)
            qInfo("not checked (%s): %s", qPrintable(o.note), qPrintable(o.file));
        else
            ++m_Checked;
        for (const QString& p : o.problems)
            failures << QString("%1: %2").arg(QDir(PARDEEL_CORPUS_DIR).relativeFilePath(o.file), p);
    }
    QVERIFY2(failures.isEmpty(), qPrintable("\n" + failures.join("\n")));
}

void TestWriterCorpus::someFilesChecked() {
    qInfo("%d of %d corpus files are clean for qpdf; %d saved and checked", m_Clean, m_Files, m_Checked);
    QVERIFY(m_Checked > 0);
}

void TestWriterCorpus::fullSaveKeepsSignatures() {
    // A full save writes every object anew, which breaks what a signature signed: a file whose
    // signature still matches its bytes is saved as an update instead, and one already broken
    // gains nothing by it.
    if (!QFileInfo::exists(kProbe))
        QSKIP("pdfprobe is not built");
    QStringList signedFiles;
    QDirIterator it(PARDEEL_CORPUS_DIR, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("/ByteRange"))
            signedFiles << file.fileName();
    }
    signedFiles.sort();
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    int kept = 0;
    for (const QString& file : signedFiles) {
        const QStringList before = VerifiedSignatures(file);
        if (before.filter(QRegularExpression(": (valid|intact, signer not trusted)$")).isEmpty())
            continue;
        const QString out = tmp.filePath(QFileInfo(file).fileName());
        const ProbeRun save = SpawnProgram(kProbe, {"save", file, out}, 120000);
        QVERIFY2(save.code == 0, save.err.constData());
        QCOMPARE(VerifiedSignatures(out), before);
        QCOMPARE(PdfsigValid(out), PdfsigValid(file));
        ++kept;
    }
    qInfo("%lld corpus files hold a signature, %d of them one that matches its bytes", qlonglong(signedFiles.size()),
          kept);
    QVERIFY(kept > 0);
}

QTEST_GUILESS_MAIN(TestWriterCorpus)
#include "tst_writer_corpus.moc"
