// Every pdfprobe command that writes a PDF, run over the whole shared corpus, each output that
// reports success judged by other readers: qpdf --check, pdfinfo (pages, form) and pdftotext
// (words). A command may refuse a file (exit 1 with the reason); it may not crash, hang, or exit
// 0 with a file that has fewer pages, fewer of the input's words or no form where the input had
// one. Files run in parallel, one pdfprobe at a time per core. No file is skipped: the largest in
// the corpus is under 3 MB.
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

namespace {

const QString kProbe = QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe");
const QString kCorpus = QStringLiteral(PARDEEL_CORPUS_DIR);

struct Run {
    int code = -1;  // -1: crashed or did not start; -2: did not end
    QByteArray out, err;
};

Run RunProgram(const QString& program, const QStringList& args, int timeoutMs) {
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(60000))
        return r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.code = -2;
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// What the other readers see of a file.
struct Reading {
    bool readable = false;  // pdfinfo opens it
    int pages = 0;
    bool form = false;      // pdfinfo: "Form: AcroForm"
    QHash<QString, int> words;
    int qpdf = -1;          // qpdf --check exit code (2: errors)
};

Reading Read(const QString& pdf, const QString& password) {
    Reading r;
    const QStringList pw = password.isEmpty() ? QStringList() : QStringList{"-upw", password};
    const Run info = RunProgram("pdfinfo", pw + QStringList{pdf}, 120000);
    if (info.code == 0) {
        r.readable = true;
        const QString text = QString::fromLatin1(info.out);
        const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(text);
        r.pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
        r.form = text.contains(QRegularExpression("Form:\\s+AcroForm"));
    }
    const Run text = RunProgram("pdftotext", pw + QStringList{pdf, "-"}, 300000);
    if (text.code == 0)
        for (const QString& w : QString::fromUtf8(text.out).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            ++r.words[w];
    const QStringList qpw = password.isEmpty() ? QStringList() : QStringList{"--password=" + password};
    r.qpdf = RunProgram("qpdf", QStringList{"--check"} + qpw + QStringList{pdf}, 300000).code;
    return r;
}

// A writing command: its arguments (IN, OUT and N, the input's page count, stand in), whether
// its output keeps the input's form and its text as text, and the password it sets.
struct Command {
    const char* name;
    QStringList args;
    bool keepsForm;
    bool keepsText;
    QString password;
};

const QList<Command>& Commands() {
    static const QList<Command> list = {
        {"save", {"save", "IN", "OUT"}, true, true, QString()},
        {"incremental save", {"save", "IN", "OUT", "--incremental"}, true, true, QString()},
        {"fill-free appearances", {"appearances", "IN", "OUT"}, true, true, QString()},
        // Save Optimized and flatten draw the fields into the page: the form goes.
        {"Save Optimized", {"optimize", "IN", "OUT"}, false, true, QString()},
        {"flatten", {"flatten", "IN", "OUT"}, false, true, QString()},
        {"regenerate", {"regenerate", "IN", "OUT"}, true, true, QString()},
        {"header", {"decorate", "IN", "OUT", "--header", "Guarded"}, true, true, QString()},
        {"redaction of a corner", {"redact", "IN", "OUT", "--page", "1", "--rect", "0,0,1,1"}, true, true, QString()},
        {"combine", {"combine", "OUT", "IN"}, true, true, QString()},
        {"extract every page", {"pages", "IN", "OUT", "--extract", "1-N"}, true, true, QString()},
        {"rotate", {"pages", "IN", "OUT", "--rotate", "1,90"}, true, true, QString()},
        {"encrypt", {"encrypt", "IN", "OUT", "--user", "u", "--owner", "o"}, true, true, "u"},
        // Print to file draws the pages: their count is judged, not their text or form.
        {"print to file", {"print", "IN", "OUT"}, false, false, QString()},
    };
    return list;
}

// The findings for one corpus file: "FILE: COMMAND: what went wrong".
QStringList JudgeFile(const QString& file) {
    QStringList findings;
    QTemporaryDir dir;
    const Reading input = Read(file, QString());
    const QString name = QDir(kCorpus).relativeFilePath(file);
    for (const Command& command : Commands()) {
        const QString out = dir.filePath("out.pdf");
        QFile::remove(out);
        QStringList args;
        for (const QString& a : command.args)
            args << (a == "IN" ? file : a == "OUT" ? out : QString(a).replace("1-N", "1-" + QString::number(qMax(1, input.pages))));
        const Run run = RunProgram(kProbe, args, 600000);
        auto report = [&](const QString& what) { findings << name + ": " + command.name + ": " + what; };
        if (run.code == -2) {
            report("did not end");
            continue;
        }
        if (run.code == -1 || run.code >= 128) {
            report("crashed");
            continue;
        }
        if (run.code != 0)
            continue;  // refused, with its reason
        const Reading output = Read(out, command.password);
        if (!output.readable) {
            if (input.readable)
                report("exit 0, but other readers cannot open the file");
            continue;
        }
        if (input.readable && output.pages < input.pages)
            report(QString("exit 0 with %1 pages of %2").arg(output.pages).arg(input.pages));
        if (command.keepsForm && input.form && !output.form)
            report("exit 0 without the form");
        if (output.qpdf == 2 && input.qpdf != 2)
            report("exit 0 with a file qpdf finds damaged");
        if (command.keepsText) {
            int missing = 0, total = 0;
            QStringList some;
            for (auto it = input.words.cbegin(); it != input.words.cend(); ++it) {
                total += it.value();
                const int lost = it.value() - output.words.value(it.key());
                if (lost > 0) {
                    missing += lost;
                    if (some.size() < 3)
                        some << it.key();
                }
            }
            if (missing > 0)
                report(QString("exit 0 without %1 of %2 words (%3)").arg(missing).arg(total).arg(some.join(' ')));
        }
    }
    return findings;
}

}  // namespace

class TestWriteCorpus : public QObject {
    Q_OBJECT
private slots:
    void everyWritingCommandKeepsWhatTheFileHolds();
};

void TestWriteCorpus::everyWritingCommandKeepsWhatTheFileHolds() {
    if (!QFileInfo::exists(kProbe))
        QSKIP("pdfprobe is not built");
    for (const char* judge : {"qpdf", "pdfinfo", "pdftotext"})
        if (QStandardPaths::findExecutable(judge).isEmpty())
            QSKIP("qpdf, pdfinfo and pdftotext judge the outputs");
    QStringList files;
    QDirIterator it(kCorpus, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QVERIFY2(!files.isEmpty(), "no corpus");
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    const QList<QStringList> found = QtConcurrent::blockingMapped<QList<QStringList>>(files, JudgeFile);
    QStringList findings;
    for (const QStringList& f : found)
        findings << f;
    qInfo("%d files, %d commands each: %d findings", int(files.size()), int(Commands().size()), int(findings.size()));
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

QTEST_GUILESS_MAIN(TestWriteCorpus)
#include "tst_write_corpus.moc"
