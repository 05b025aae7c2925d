// A header, a watermark and a background on pages 1-2 of every corpus file that opens and may
// be modified: the saved file passes qpdf --check as well as the file itself did, and the
// reopened file lists the decorations again.
#include <QtTest>

#include "../document/controllerfixtures.h"
#include "app/fonts/sysfontlist.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "tabs/qtabpage.h"
#include "tests/engine/corpusrows.h"
#include "tests/support/probeserver.h"

namespace {
// Started without copying this process (SpawnProgram), as it runs for every corpus file.
bool QpdfAccepts(const QString& path) {
    // qpdf exits with 2 when it finds errors; that and other codes besides 0 and 3 count as
    // refused.
    const int rc = SpawnProgram("qpdf", {"--check", path}, 120000).code;
    return rc == 0 || rc == 3;  // 3: warnings only
}
}  // namespace

// Adds three page decorations to corpus files one after another, saves each through a tab and
// checks the result with qpdf and by opening it again. Each data row hands corpus() a batch of
// file names; files that cannot be used are skipped. The count of finished files builds up across
// the batches and is checked at the end, so the order of the test slots matters.
class TestDecorationCorpus : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Documents get the address of this list, so it has to outlive the tabs; as a member it does,
    // since the tabs are locals of corpus().
    QList<sys_font_list_t> fonts_;
    int decorated_ = 0;

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(dir_.isValid());
        FPDF_InitLibrary();
        sys_font_list_t r;
        r.filePath = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
        r.family = r.displayName = QStringLiteral("Liberation Sans");
        r.objectNumber = -1;
        fonts_ << r;
    }

    void corpus_data() { AddCorpusRows(8); }
    void corpus() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        for (const QString& file : files) {
            const QString out = dir_.filePath(QStringLiteral("decorated.pdf"));
            // The same output name serves each file, so an old result is removed before it could
            // be mistaken for the new one.
            QFile::remove(out);
            {
                QTabPage tab(nullptr, false, false, 72);
                if (tab.OpenFile(file, QString()) != 0 || tab.Document()->PageCount() < 1 ||
                    !tab.Document()->GetSecurity().CanModify())
                    continue;
                tab.Document()->SetFontList(&fonts_);
                QPDFDocument* document = tab.Document();
                const QList<int> pages = document->PageCount() > 1 ? QList<int>{0, 1} : QList<int>{0};
                headers_and_footers d;
                d.leftMargin = d.rightMargin = 72;
                d.topMargin = d.bottomMargin = 36;
                d.fontSize = 10;
                d.color = Qt::black;
                d.fontFamily = QStringLiteral("Liberation Sans");
                d.headerCenter = QStringLiteral("Page <<1 of n>>");
                QVERIFY2(document->CreateHeaderFooter(pages, d, 0, -1, nullptr), qPrintable(file));
                WatermarkOptions w;
                w.text = QStringLiteral("DRAFT");
                w.fontName = d.fontFamily;
                w.opacity = 35;
                QVERIFY2(document->CreateWatermark(pages, w, -1, nullptr, nullptr), qPrintable(file));
                BackgroundOptions b;
                b.color = QColor(255, 255, 220);
                b.background = true;
                QVERIFY2(document->CreateBackground(pages, b, -1, nullptr, nullptr), qPrintable(file));
                QVERIFY2(tab.Save(out, nullptr, false), qPrintable(file));
            }
            // A source that qpdf already refuses says nothing about the decorations, so its output
            // is not held to the check.
            QVERIFY2(!QpdfAccepts(file) || QpdfAccepts(out), qPrintable(file));
            QTabPage reopened(nullptr, false, false, 72);
            QCOMPARE(reopened.OpenFile(out, QString()), 0);
            auto entries = std::make_shared<HeaderFooterEntries>();
            reopened.Document()->CollectHeaderFooterEntries(entries);
            QVERIFY2(!entries->isEmpty(), qPrintable(file));
            QVERIFY2(reopened.HasPageDecorations(2) && reopened.HasPageDecorations(3), qPrintable(file));
            // A failed check returns from corpus() before this point, so the count holds files
            // that passed in full.
            ++decorated_;
        }
    }

    // Guards against a run that passes because each file was skipped. Qt Test runs slots in the
    // order of declaration, so this has to stay below corpus().
    void corpusCounted() { QVERIFY(decorated_ > 0); }
};

QTEST_MAIN(TestDecorationCorpus)
#include "tst_decorationcorpus.moc"
