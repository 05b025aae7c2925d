// A tab page on a real controller: the opening view, destinations, the Ctrl-wheel zoom and the
// comment connector of the page scroll area.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "tabs/pageexportrunner.h"
#include "tabs/qtabpage.h"
#include "tabs/tabocrrunner.h"
#include "tabs/scrollarea.h"
#include "pageview/docpage.h"

Q_DECLARE_METATYPE(QPolygonF)

namespace {

// Points between the top of page `index` and the top of the viewport.
int OffsetBelowPageTop(QPDFDocument* doc, int index) {
    return qRound((-doc->y() - doc->GetPageWidget(index)->y()) / doc->GetZoom());
}


// A progress window that finishes when told and notes whether the document outlived it.
class FakeOcrWindow : public QDialog {
    Q_OBJECT
public:
    FakeOcrWindow(QWidget* parent, QPDFDocument* document, bool* documentAliveAtEnd)
        : QDialog(parent), document_(document), alive_(documentAliveAtEnd) {}
    ~FakeOcrWindow() override { *alive_ = !document_.isNull(); }
    void Finish() { emit OCRFinished(); }
signals:
    void OCRFinished();

private:
    QPointer<QPDFDocument> document_;
    bool* alive_;
};

class FakeOcrRunner : public TabOcrRunner {
public:
    int starts = 0;
    QString title;
    bool documentAliveAtEnd = false;
    QPointer<FakeOcrWindow> window;
    QDialog* Start(QTabPage* tab, QPDFDocument* document, const QString& t) override {
        ++starts;
        title = t;
        window = new FakeOcrWindow(tab, document, &documentAliveAtEnd);
        return window;
    }
};

}  // namespace

class TestTabPage : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString five_;
    std::unique_ptr<QTabPage> tab_;

    // A fresh tab at 72 dpi (zoom 1.0 = one pixel per point) on the five-page file.
    QPDFDocument* Open(bool initialView = true) {
        tab_ = std::make_unique<QTabPage>(nullptr, false, false, 72);
        tab_->resize(700, 500);
        tab_->show();
        if (tab_->OpenFile(five_, QString()) != 0)
            return nullptr;
        if (initialView)
            tab_->ApplyInitialView(0, 1, 0, true, -1);
        return tab_->Document();
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        five_ = dir_.filePath("five.pdf");
        QVERIFY(WriteFixturePdf(five_, NumberedPages(5)));
    }
    void cleanup() { tab_.reset(); }

    // The tab's OCR command keeps the run's window until it finishes; a second request meanwhile
    // starts nothing; the end readies the document; a tab closed under a run ends the run before
    // its document goes.
    void ocrCommand() {
        FakeOcrRunner runner;
        QTabPage::SetOcrRunner(&runner);
        QPDFDocument* doc = Open();
        QVERIFY(doc);
        doc->SetModified(false);
        tab_->RunOCR();
        QCOMPARE(runner.starts, 1);
        QCOMPARE(runner.title, QStringLiteral("five.pdf"));
        QVERIFY(tab_->IsRecognizing());
        tab_->RunOCR();
        QCOMPARE(runner.starts, 1);
        runner.window->Finish();
        QVERIFY(!tab_->IsRecognizing());
        QVERIFY(doc->IsModifiedFlag());
        QTRY_VERIFY_WITH_TIMEOUT(runner.window.isNull(), 60000);
        tab_->RunOCR();
        QCOMPARE(runner.starts, 2);
        tab_.reset();
        QVERIFY(runner.documentAliveAtEnd);
        QTabPage::SetOcrRunner(nullptr);
    }

    // Pages to CSV, Excel and Word hand the tab's document, current page and file base name to
    // the installed runner; without a runner nothing happens.
    void pageExports() {
        struct Recorder : PageExportRunner {
            QList<PageExportFormat> formats;
            QPDFDocument* document = nullptr;
            int page = -1;
            QString base;
            void Run(PageExportFormat format, QWidget*, QPDFDocument* d, int current, const QString& name) override {
                formats << format;
                document = d;
                page = current;
                base = name;
            }
        } recorder;
        QPDFDocument* doc = Open();
        QVERIFY(doc);
        tab_->ExportToCSV();
        QTabPage::SetPageExportRunner(&recorder);
        doc->GoToPage(2, false);
        tab_->ExportToCSV();
        tab_->ExportToExcel();
        tab_->ExportToWord();
        QTabPage::SetPageExportRunner(nullptr);
        QCOMPARE(recorder.formats,
                 (QList<PageExportFormat>{PageExportFormat::Csv, PageExportFormat::Excel, PageExportFormat::Word}));
        QCOMPARE(recorder.document, doc);
        QCOMPARE(recorder.page, doc->CurrentPage());
        QCOMPARE(recorder.base, QStringLiteral("five"));
    }

    // Destination coordinates count upwards from the page's bottom edge; the view goes to the
    // point `top` of the page. Fit modes other than Fit, FitH, FitV and FitBH keep the zoom.
    void destinations_data() {
        QTest::addColumn<int>("page");  // index of the target page; -2 for a page id no page has
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("fitMode");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<int>("offset");  // -1: not checked
        QTest::addColumn<double>("shownZoom");  // 0: fit page, -1: fit width
        QTest::newRow("XYZ top of page 3") << 2 << 792.0 << 0.0 << 0 << 2 << 0 << 1.0;
        QTest::newRow("XYZ 100 points down") << 2 << 692.0 << 0.0 << 0 << 2 << 100 << 1.0;
        QTest::newRow("XYZ without top") << 3 << -1.0 << 0.0 << 0 << 3 << 0 << 1.0;
        QTest::newRow("XYZ zoom 2") << 1 << 792.0 << 2.0 << 0 << 1 << 0 << 2.0;
        QTest::newRow("first page") << 0 << 792.0 << 0.0 << 0 << 0 << 0 << 1.0;
        QTest::newRow("Fit") << 3 << 500.0 << 0.0 << 1 << 3 << -1 << 0.0;
        QTest::newRow("FitV") << 3 << 500.0 << 0.0 << 3 << 3 << -1 << 0.0;
        QTest::newRow("FitH") << 2 << 792.0 << 0.0 << 2 << 2 << -1 << -1.0;
        QTest::newRow("FitBH") << 2 << 792.0 << 0.0 << 6 << 2 << -1 << -1.0;
        QTest::newRow("FitB keeps the zoom") << 4 << 792.0 << 3.0 << 5 << 4 << 0 << 1.0;
        QTest::newRow("unknown page: zoom only") << -2 << 792.0 << 2.0 << 0 << 0 << -1 << 2.0;
    }
    void destinations() {
        QFETCH(int, page);
        QFETCH(double, top);
        QFETCH(double, zoom);
        QFETCH(int, fitMode);
        QFETCH(int, shownPage);
        QFETCH(int, offset);
        QFETCH(double, shownZoom);
        QPDFDocument* doc = Open();
        QVERIFY(doc);
        QCOMPARE(doc->CurrentPage(), 0);
        dest_t dest;
        dest.pageId = page == -2 ? 9999 : doc->GetPageId(page);
        dest.top = top;
        dest.zoom = zoom;
        dest.fitMode = fitMode;
        tab_->GoToPage(dest);
        QCOMPARE(doc->CurrentPage(), shownPage);
        if (offset >= 0)
            QCOMPARE(OffsetBelowPageTop(doc, shownPage), offset);
        if (shownZoom == 0.0)
            QVERIFY(doc->IsFitPage());
        else if (shownZoom < 0)
            QVERIFY(doc->IsFitWidth());
        else
            QCOMPARE(doc->GetZoom(), shownZoom);
        // The scroll bar follows the view.
        QCOMPARE(tab_->PageScrollArea()->verticalScrollBar()->value(), -doc->y());
    }

    // The opening view: the document's page layout unless it has none or the setting says to
    // ignore it, one page never facing, the zoom setting, and the view at the top of the page.
    void initialView_data() {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("ignoreLayout");
        QTest::addColumn<int>("layoutSetting");
        QTest::addColumn<bool>("continuousSetting");
        QTest::addColumn<int>("zoomSetting");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("expected");  // "facing cover single" as 0/1, then the zoom
        QTest::newRow("no layout, defaults") << QByteArray() << 3 << false << 0 << true << 1 << -1 << "0 0 0 1";
        QTest::newRow("no layout, facing setting") << QByteArray() << 3 << false << 2 << true << 1 << -1 << "1 0 0 1";
        QTest::newRow("no layout, not continuous") << QByteArray() << 3 << false << 0 << false << 5 << 1 << "0 0 1 0.5";
        QTest::newRow("SinglePage") << QByteArray("SinglePage") << 3 << false << 2 << true << 1 << 2 << "0 0 1 1";
        QTest::newRow("OneColumn") << QByteArray("OneColumn") << 3 << false << 0 << false << 1 << -1 << "0 0 0 1";
        QTest::newRow("TwoColumnLeft") << QByteArray("TwoColumnLeft") << 3 << false << 0 << false << 1 << -1
                                       << "1 0 0 1";
        QTest::newRow("TwoPageRight") << QByteArray("TwoPageRight") << 3 << false << 0 << true << 1 << -1 << "1 1 0 1";
        QTest::newRow("TwoPageRight ignored") << QByteArray("TwoPageRight") << 3 << true << 0 << true << 1 << -1
                                              << "0 0 0 1";
        QTest::newRow("TwoPageRight, one page") << QByteArray("TwoPageRight") << 1 << false << 2 << true << 1 << -1
                                                << "0 0 0 1";
        QTest::newRow("zoom setting: fit page") << QByteArray() << 3 << false << 0 << true << 2 << -1 << "0 0 0 fit";
        QTest::newRow("zoom setting: 200 %") << QByteArray() << 3 << false << 0 << true << 10 << 1 << "0 0 0 2";
    }
    void initialView() {
        QFETCH(QByteArray, layout);
        QFETCH(int, pages);
        QFETCH(bool, ignoreLayout);
        QFETCH(int, layoutSetting);
        QFETCH(bool, continuousSetting);
        QFETCH(int, zoomSetting);
        QFETCH(int, startPage);
        QFETCH(QString, expected);
        const QString path = dir_.filePath("layout.pdf");
        QFile::remove(path);
        QVERIFY(WriteFixturePdf(path, NumberedPages(pages), layout.isEmpty() ? QByteArray() : "/PageLayout /" + layout));
        GlobalSettings::SetDisableFullScreenMode(GlobalSettings::Instance(), ignoreLayout);
        tab_ = std::make_unique<QTabPage>(nullptr, false, false, 72);
        tab_->resize(700, 500);
        tab_->show();
        QCOMPARE(tab_->OpenFile(path, QString()), 0);
        tab_->ApplyInitialView(0, zoomSetting, layoutSetting, continuousSetting, startPage);
        QPDFDocument* doc = tab_->Document();
        bool cover = false;
        const bool facing = doc->GetFacingPages(cover);
        const QString zoom = doc->IsFitPage() ? QStringLiteral("fit") : QString::number(doc->GetZoom());
        QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(int(facing)).arg(int(cover)).arg(int(doc->IsSinglePage())).arg(zoom),
                 expected);
        const int page = std::max(startPage, 0);
        QCOMPARE(doc->CurrentPage(), page);
        if (!doc->IsSinglePage() && !facing)
            QCOMPARE(OffsetBelowPageTop(doc, page), 0);
    }

    void destinationBeforeFirstViewIgnored() {
        QPDFDocument* doc = Open(false);
        QVERIFY(doc);
        dest_t dest;
        dest.pageId = doc->GetPageId(3);
        dest.top = 792;
        dest.zoom = 2.0;
        tab_->GoToPage(dest);
        QCOMPARE(doc->CurrentPage(), 0);
        QCOMPARE(doc->GetZoom(), 1.0);
    }

    // Ctrl-wheel steps are 20 percent with a floor of 10 percent; a second step before the
    // layout has moved (same document top, not 0) is dropped.
    void ctrlWheelFloor() {
        QPDFDocument* doc = Open();
        QVERIFY(doc);
        tab_->GoToPage(2);
        QTest::keyPress(tab_.get(), Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(QApplication::keyboardModifiers(), Qt::ControlModifier);
        tab_->wheel_event(-120);
        QCOMPARE(qRound(doc->GetZoom() * 100), 80);
        // The same top as before the last step: nothing happens until the layout moved.
        const int top = doc->y();
        tab_->wheel_event(-120);
        if (doc->y() == top && top != 0)
            QCOMPARE(qRound(doc->GetZoom() * 100), 80);
        doc->SetZoomPercent(25);
        tab_->PageScrollArea()->verticalScrollBar()->setValue(0);
        tab_->GoToPage(1);
        tab_->wheel_event(-120);
        QCOMPARE(qRound(doc->GetZoom() * 100), 10);
        tab_->GoToPage(3);
        tab_->wheel_event(-120);
        QCOMPARE(qRound(doc->GetZoom() * 100), 10);
        QTest::keyRelease(tab_.get(), Qt::Key_Control, Qt::NoModifier);
        // Without Control the tab leaves Ctrl mode instead of zooming.
        tab_->PageScrollArea()->SetCtrlMode(true);
        tab_->wheel_event(120);
        QCOMPARE(qRound(doc->GetZoom() * 100), 10);
        QVERIFY(!tab_->PageScrollArea()->IsCtrlMode());
    }

    // The connector's base is the middle fifth of the side of the target that faces the start.
    void connectorSides_data() {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPolygonF>("expected");
        const QRect r(100, 100, 50, 100);  // right 149, bottom 199
        auto wedge = [](QPoint from, QPointF a, QPointF b) {
            return QPolygonF(QVector<QPointF>{QPointF(from), a, b, QPointF(from)});
        };
        const double w = 50 / 2.5, h = 100 / 2.5;
        QTest::newRow("above, inside the span: top") << QPoint(120, 20)
                                                     << wedge({120, 20}, {100 + w, 100}, {149 - w, 100});
        QTest::newRow("far above left: top") << QPoint(60, 10) << wedge({60, 10}, {100 + w, 100}, {149 - w, 100});
        QTest::newRow("above but farther left than up: left")
            << QPoint(10, 60) << wedge({10, 60}, {100, 100 + h}, {100, 199 - h});
        QTest::newRow("below: bottom") << QPoint(130, 300) << wedge({130, 300}, {100 + w, 199}, {149 - w, 199});
        QTest::newRow("level, to the left: left") << QPoint(20, 150) << wedge({20, 150}, {100, 100 + h}, {100, 199 - h});
        QTest::newRow("level, to the right: right")
            << QPoint(300, 150) << wedge({300, 150}, {149, 100 + h}, {149, 199 - h});
        QTest::newRow("below right, farther right than down: right")
            << QPoint(300, 220) << wedge({300, 220}, {149, 100 + h}, {149, 199 - h});
        QTest::newRow("above right, more up than right: top")
            << QPoint(160, 20) << wedge({160, 20}, {100 + w, 100}, {149 - w, 100});
    }
    void connectorSides() {
        QFETCH(QPoint, start);
        QFETCH(QPolygonF, expected);
        QCOMPARE(ScrollArea::ConnectorPolygon(start, QRect(100, 100, 50, 100)), expected);
    }
};

QTEST_MAIN(TestTabPage)
#include "tst_qtabpage.moc"
