// Pages 1-2 of every corpus file whose catalog has /AcroForm, drawn at 50 dpi as a viewer draws
// them (page render plus the form layer) and as the page render alone, both against the two
// reference renderers. The form layer must match a reference at least as often as the page
// render alone, and no page may match without it but not with it. Reference renders are cached
// in the build folder between runs.
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "tests/engine/corpusrows.h"
#include "tests/engine/forms/acroformfiles.h"

namespace {

constexpr int kFilesPerRow = 15;

// One run of the comparison script: the page count, how many match a reference, the pages
// that match none, and how many files crashed.
struct Run {
    int pages = -1;
    int either = 0;
    int crashes = 0;
    QSet<QString> differing;
};

Run Compare(const QStringList& files, bool withForms, QString* log) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/engine/render/corpus_render.py")),
                        (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")), QString::fromUtf8(PARDEEL_CORPUS_DIR),
                        (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/../tools")),
                        (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/formdraw-corpus"))};
    if (!withForms)
        args << "--no-forms";
    p.start(QStringLiteral("/usr/bin/python3"), args + QStringList{"--only"} + files);
    p.waitForFinished(-1);
    *log = QString::fromUtf8(p.readAll());
    Run run;
    for (const QString& line : log->split('\n')) {
        if (line.startsWith("DIFF "))
            run.differing.insert(line.mid(5).trimmed());
    }
    QRegularExpression re("RESULT .*crashes=(\\d+) counts=(\\d+),(\\d+),");
    auto m = re.match(*log);
    if (m.hasMatch()) {
        run.crashes = m.captured(1).toInt();
        run.pages = m.captured(2).toInt();
        run.either = m.captured(3).toInt();
    }
    return run;
}

}  // namespace

class TestFormDrawCorpus : public QObject {
    Q_OBJECT

    int m_Pages = 0;
    int m_Plain = 0;
    int m_Forms = 0;

private slots:
    void formLayerAgainstReferences_data() { AddCorpusRows(kFilesPerRow, AcroFormFiles(CorpusFiles())); }
    void formLayerAgainstReferences() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        QString plainLog, formsLog;
        const Run plain = Compare(files, false, &plainLog);
        const Run forms = Compare(files, true, &formsLog);
        QVERIFY2(plain.pages > 0 && plain.crashes == 0, qPrintable(plainLog.right(2000)));
        QVERIFY2(forms.pages == plain.pages && forms.crashes == 0, qPrintable(formsLog.right(2000)));
        // A page that matches without the form layer must match with it.
        QStringList worse;
        for (const QString& page : forms.differing) {
            if (!plain.differing.contains(page))
                worse << page;
        }
        worse.sort();
        QVERIFY2(worse.isEmpty(), qPrintable("pages worse with the form layer: " + worse.join(", ")));
        m_Pages += forms.pages;
        m_Plain += plain.either;
        m_Forms += forms.either;
    }

    void formLayerAgreement() {
        qInfo("form pages %d: matching a reference with the form layer %d, page render alone %d", m_Pages, m_Forms,
              m_Plain);
        QVERIFY(m_Pages > 0);
        QVERIFY(m_Forms >= m_Plain);
    }
};

QTEST_GUILESS_MAIN(TestFormDrawCorpus)
#include "tst_formdraw_corpus.moc"
