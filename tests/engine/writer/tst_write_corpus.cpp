// Every pdfprobe command that writes a PDF, run over the whole shared corpus, each output that
// reports success judged by other readers: qpdf --check, pdfinfo (pages, form) and pdftotext
// (words). A command may refuse a file (exit 1 with the reason); it may not crash, hang, or exit
// 0 with a file that has fewer pages, fewer of the input's words or no form where the input had
// one. Files run in parallel, one pdfprobe at a time per core the process may use (four at
// most); each command runs in a process of its own forked from a pdfprobe server
// (tests/support/probeserver.h). No file is skipped: the largest in the corpus is under 3 MB.
// Each input is read by the judges once for all commands, an output whose bytes another command
// already wrote (or that are the input's) is judged once, and pdfinfo reads an output only where
// pdftotext's reading of it leaves a question open.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include "engine/core/fx_cpucount.h"
#include "tests/support/inputreadings.h"

namespace {

const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
const QString kCorpus = QString::fromUtf8(PARDEEL_CORPUS_DIR);

using Run = ProbeRun;

Run RunProgram(const QString& program, const QStringList& args, int timeoutMs) {
    return SpawnProgram(program, args, timeoutMs);
}

// pdfprobe with these arguments, in a process of its own.
Run RunProbe(const QStringList& args, int timeoutMs) {
    static ProbeServers servers(kProbe);
    return servers.Run(args, timeoutMs);
}

// What the other readers see of a file.
struct Reading {
    bool readable = false;  // pdfinfo opens it
    int pages = 0;          // from pdfinfo; of an output, at least the pages asked for or pdfinfo's
    bool form = false;      // pdfinfo: "Form: AcroForm" (of an output, only where asked for)
    bool formHolds = false;  // qpdf: the form has fields
    QHash<QChar, int> chars;  // pdftotext's text, blanks left out: words that other readers join or
                              // split differently (a header beside them, a turned page) still count
    int qpdf = -1;            // qpdf --check exit code (2: errors)
    int ours = -1;            // the pages our engine reads in the input (pdfprobe info)
};

// What a judgement asks of a file: the words (text), qpdf --check (check: it says nothing of an
// output whose input it already finds damaged), and whether it has at least `pages` pages and
// a form. A file read whole (an input) asks for everything: pages -1; only inputs do.
struct Questions {
    bool text = true;
    bool check = true;
    bool form = true;
    int pages = -1;
};

// A file read whole is an input (a corpus file): of it, the answers other tests had are taken.
Reading Read(const QString& pdf, const QString& password, const Questions& asked) {
    Reading r;
    const bool input = asked.pages < 0;
    const auto RunProgram = [&](const QString& program, const QStringList& args, int timeoutMs) {
        return input ? InputReading(program, args, pdf, timeoutMs) : SpawnProgram(program, args, timeoutMs);
    };
    const QStringList pw = password.isEmpty() ? QStringList() : QStringList{"-upw", password};
    bool answered = false;  // readable, pages and form known without pdfinfo
    if (asked.text) {
        // In the order the content draws (-raw): the layout analysis of the default mode takes a
        // header laid over a line of the page into that line and drops one of its characters.
        const Run words = RunProgram("pdftotext", pw + QStringList{"-raw", pdf, "-"}, 300000);
        if (words.code == 0) {
            for (const QChar c : QString::fromUtf8(words.out))
                if (!c.isSpace() && c.category() != QChar::Other_Format)  // not the bidi marks pdftotext adds
                    // A check box checked without a caption of its own shows a check mark, and a
                    // reader that draws it anew picks its own: the light and the heavy mark are one.
                    ++r.chars[c == QChar(0x2713) ? QChar(0x2714) : c];
            // pdftotext exits 0 only when the file opens, as pdfinfo does, and ends every page it
            // reads with a form feed, of the pages pdfinfo counts: enough of them answer for the
            // page count. The form is pdfinfo's to say.
            const int pages = int(words.out.count('\f'));
            if (!asked.form && asked.pages >= 0 && pages >= asked.pages) {
                r.readable = true;
                r.pages = pages;
                answered = true;
            }
        }
    }
    if (!answered) {
        const Run info = RunProgram("pdfinfo", pw + QStringList{pdf}, 120000);
        if (info.code == 0) {
            r.readable = true;
            const QString text = QString::fromLatin1(info.out);
            const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(text);
            r.pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
            r.form = text.contains(QRegularExpression("Form:\\s+AcroForm"));
        }
    }
    const QStringList qpw = password.isEmpty() ? QStringList() : QStringList{"--password=" + password};
    if (asked.check)
        r.qpdf = RunProgram("qpdf", QStringList{"--check"} + qpw + QStringList{pdf}, 300000).code;
    // Whether the form holds fields is asked of inputs only.
    if (r.form && asked.pages < 0) {
        // A form without fields holds nothing a reader shows: a copy may go without it.
        const Run json = RunProgram("qpdf", QStringList{"--json", "--json-key=acroform"} + qpw + QStringList{pdf}, 300000);
        const QJsonObject acroform = QJsonDocument::fromJson(json.out).object().value("acroform").toObject();
        // qpdf exits 3 with warnings on a damaged file and still lists what it found.
        r.formHolds = acroform.isEmpty() || !acroform.value("fields").toArray().isEmpty();
    }
    return r;
}

// What the judges said of bytes already read, by the bytes' digest and the questions: the same
// bytes asked the same read alike.
class Readings {
public:
    static QByteArray Key(const QString& pdf, const QString& password, const Questions& asked) {
        QFile file(pdf);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return QByteArray();
        return hash.result() + '\n' + password.toUtf8() + '\n' + char('0' + asked.text) + char('0' + asked.check) +
               char('0' + asked.form) + QByteArray::number(asked.pages);
    }
    static Reading Get(const QString& pdf, const QString& password, const Questions& asked) {
        const QByteArray key = Key(pdf, password, asked);
        if (key.isEmpty())
            return Read(pdf, password, asked);
        {
            QMutexLocker lock(&Mutex());
            const auto known = Known().constFind(key);
            if (known != Known().constEnd())
                return *known;
        }
        const Reading r = Read(pdf, password, asked);
        QMutexLocker lock(&Mutex());
        Known().insert(key, r);
        return r;
    }

private:
    static QMutex& Mutex() {
        static QMutex mutex;
        return mutex;
    }
    static QHash<QByteArray, Reading>& Known() {
        static QHash<QByteArray, Reading> known;
        return known;
    }
};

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
        {"appearances", {"appearances", "IN", "OUT"}, true, true, QString()},
        // Save Optimized and flatten draw the fields into the page: the form goes.
        {"Save Optimized", {"optimize", "IN", "OUT"}, false, true, QString()},
        {"flatten", {"flatten", "IN", "OUT"}, false, true, QString()},
        {"regenerate", {"regenerate", "IN", "OUT"}, true, true, QString()},
        {"header", {"decorate", "IN", "OUT", "--header", "Guarded"}, true, true, QString()},
        {"redaction of a corner", {"redact", "IN", "OUT", "--page", "1", "--rect", "0,0,1,1"}, true, true, QString()},
        {"combine", {"combine", "OUT", "IN"}, true, true, QString()},
        {"extract every page", {"pages", "IN", "OUT", "--extract", "1-N"}, true, true, QString()},
        {"encrypt", {"encrypt", "IN", "OUT", "--user", "u", "--owner", "o"}, true, true, "u"},
        // Print to file draws the pages: their count is judged, not their text or form.
        {"print to file", {"print", "IN", "OUT"}, false, false, QString()},
    };
    return list;
}

struct Input {
    QString file;
    Reading reading;
};

Input ReadInput(const QString& file) {
    Input in{file, Readings::Get(file, QString(), Questions())};
    const Run info = RunProbe({"info", file}, 120000);
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.out));
    in.reading.ours = pages.hasMatch() ? pages.captured(1).toInt() : -1;
    return in;
}

// The characters of the words that other readers place under a redaction's area (pdftotext
// -bbox): a redaction takes those. Empty for other commands.
QHash<QChar, int> CharactersUnderArea(const Command& command, const QString& file) {
    QHash<QChar, int> under;
    const int rect = command.args.indexOf("--rect");
    const QStringList area = rect > 0 ? command.args.value(rect + 1).split(',') : QStringList();
    if (command.args.value(0) != "redact" || area.size() != 4)
        return under;
    const QString page = command.args.value(command.args.indexOf("--page") + 1);
    const QString boxes = QString::fromUtf8(RunProgram("pdftotext", {"-bbox", "-f", page, "-l", page, file, "-"}, 300000).out);
    const double height = QRegularExpression("<page width=\"[\\d.]+\" height=\"([\\d.]+)\"").match(boxes).captured(1).toDouble();
    QRegularExpressionMatchIterator words = QRegularExpression(
        "<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>").globalMatch(boxes);
    while (words.hasNext()) {
        const QRegularExpressionMatch w = words.next();
        // pdftotext measures down from the top of the page.
        if (w.captured(1).toDouble() < area[2].toDouble() && w.captured(3).toDouble() > area[0].toDouble() &&
            w.captured(2).toDouble() < height - area[1].toDouble() && w.captured(4).toDouble() > height - area[3].toDouble())
            for (const QChar c : w.captured(5))
                ++under[c];
    }
    return under;
}

// What went wrong with one command on one input: "FILE: what", or empty.
QString Judge(const Command& command, const Input& in) {
    QTemporaryDir dir;
    const Reading& input = in.reading;
    const QString name = QDir(kCorpus).relativeFilePath(in.file);
    const QString out = dir.filePath("out.pdf");
    QStringList args;
    for (const QString& a : command.args)
        args << (a == "IN" ? in.file : a == "OUT" ? out : QString(a).replace("1-N", "1-" + QString::number(qMax(1, input.pages))));
    const Run run = RunProbe(args, 600000);
    if (run.code == -2)
        return name + ": did not end";
    if (run.code == -1 || run.code >= 128)
        return name + ": crashed";
    if (run.code != 0)
        return QString();  // refused, with its reason
    // A damaged input may hold pages that other readers find and our engine does not (or the
    // other way round): that is reading, not writing; what we read must all be written.
    const int pages = input.readable ? (input.ours >= 0 ? qMin(input.pages, input.ours) : input.pages) : input.ours;
    Questions asked;
    asked.text = command.keepsText;
    asked.check = input.qpdf != 2;
    asked.form = command.keepsForm && input.form && input.formHolds;
    asked.pages = qMax(0, pages);
    const Reading output = Readings::Get(out, command.password, asked);
    QStringList wrong;
    if (!output.readable)
        return input.readable ? name + ": other readers cannot open the file" : QString();
    if (output.pages < pages)
        wrong << QString("%1 pages of %2").arg(output.pages).arg(pages);
    if (command.keepsForm && input.form && input.formHolds && !output.form)
        wrong << "no form";
    if (output.qpdf == 2 && input.qpdf != 2)
        wrong << "qpdf finds it damaged";
    if (command.keepsText) {
        int missing = 0;
        QString some;
        QHash<QChar, int> under;
        if (input.chars != output.chars)
            under = CharactersUnderArea(command, in.file);
        for (auto it = input.chars.cbegin(); it != input.chars.cend(); ++it) {
            const int lost = it.value() - output.chars.value(it.key()) - under.value(it.key());
            if (lost > 0) {
                missing += lost;
                if (some.size() < 8)
                    some += it.key();
            }
        }
        if (missing > 0)
            wrong << QString("%1 characters fewer (%2)").arg(missing).arg(some);
    }
    return wrong.isEmpty() ? QString() : name + ": " + wrong.join(", ");
}

// One command judged on an input, for QtConcurrent.
struct JudgeCommand {
    using result_type = QString;
    const Command* command;
    QString operator()(const Input& in) const { return Judge(*command, in); }
};

QList<Input>& Inputs() {
    static QList<Input> inputs;
    return inputs;
}

}  // namespace

class TestWriteCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOutputKeepsWhatTheFileHolds_data();
    void everyOutputKeepsWhatTheFileHolds();
};

void TestWriteCorpus::initTestCase() {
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
    // One pdfprobe per core the process may use, at most four: the judges run beside it, and
    // more at a time than cores only makes them wait for each other.
    QThreadPool::globalInstance()->setMaxThreadCount(qBound(1, FX_AllowedCoreCount(), 4));
    Inputs() = QtConcurrent::blockingMapped<QList<Input>>(files, ReadInput);
}

void TestWriteCorpus::everyOutputKeepsWhatTheFileHolds_data() {
    QTest::addColumn<int>("command");
    for (int i = 0; i < Commands().size(); ++i)
        QTest::newRow(Commands()[i].name) << i;
}

void TestWriteCorpus::everyOutputKeepsWhatTheFileHolds() {
    QFETCH(int, command);
    const Command& c = Commands()[command];
    const QStringList found =
        QtConcurrent::blockingMapped<QStringList>(Inputs(), JudgeCommand{&c});
    QStringList findings;
    for (const QString& f : found)
        if (!f.isEmpty())
            findings << f;
    qInfo("%s: %d files, %d findings", c.name, int(Inputs().size()), int(findings.size()));
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

QTEST_GUILESS_MAIN(TestWriteCorpus)
#include "tst_write_corpus.moc"
