// A real mouse drag in the thumbnails panel under a private X server: xdotool presses on the
// thumbnail of page 2, moves the pointer above page 1 and releases; the saved file then has the
// page order 2,1,3,4,5 by pdftotext and passes qpdf --check.
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "panels/documentpanels.h"
#include "panels/qthumbnailslist.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "pageview/docpage.h"

class GuiThumbnailDrag : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
    }

    void mouseDragReordersPages() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("five.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(5)));
        QTabPage tab(nullptr, false, false, 72);
        tab.resize(1000, 800);
        tab.move(0, 0);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        tab.ApplyInitialView(0, 1, 0, true, 0);
        DocumentPanels panels(&tab, true);
        QVERIFY(panels.OpenLeftTab(0));
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTest::qWait(500);
        QThumbnailsList* list = panels.Thumbnails();
        QCOMPARE(list->Count(), 5);

        const QPoint from = list->mapToGlobal(list->ItemImageRect(1).center());
        const QRect first = list->ItemImageRect(0);
        // The upper zone of page 1's picture: the pages go before it.
        const QPoint to = list->mapToGlobal(list->IsMultiColumn() ? QPoint(first.left() + 3, first.center().y())
                                                                  : QPoint(first.center().x(), first.top() + 3));
        QStringList steps{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3",
                          "mousedown", "1", "sleep", "0.3"};
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            steps << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep" << "0.15";
        }
        steps << "sleep" << "0.5" << "mouseup" << "1";
        QProcess xdotool;
        xdotool.start("xdotool", steps);
        QVERIFY(xdotool.waitForStarted());
        // The drag runs its own event loop inside the program while xdotool moves the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning, 20000);
        QTest::qWait(500);
        QCOMPARE(xdotool.exitCode(), 0);

        const QString out = dir.filePath("moved.pdf");
        QVERIFY(tab.Save(out, nullptr, false));
        QList<int> order;
        QRegularExpression re("Page (\\d+) alpha");
        for (auto it = re.globalMatch(RunTool("pdftotext", {out, "-"})); it.hasNext();)
            order << it.next().captured(1).toInt();
        QCOMPARE(order, (QList<int>{2, 1, 3, 4, 5}));
        int code = -1;
        RunTool("qpdf", {"--check", out}, &code);
        QCOMPARE(code, 0);
    }
};

QTEST_MAIN(GuiThumbnailDrag)
#include "gui_thumbnaildrag.moc"
