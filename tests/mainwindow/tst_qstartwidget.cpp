// The start page at 144 dpi (scale 1.5): geometry, pinning, the pin limit, removing and drops.
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include "mainwindow/qstartwidget.h"
#include "tabs/recentfiles.h"

namespace {

// Feeds QStartWidget recent and pinned lists, clicks at points taken from the rows it laid out,
// and reads back its lists, signals and stored settings. A fresh page is built and shown before
// each test and destroyed after it. Rows are numbered through both lists, pinned ones first, and
// ClickRow and HitTest use that number rather than an index into one list. The pixel values hold
// only at the 144 dpi that main sets before the application exists.
DocumentViewState Entry(const QString& path, bool pinned = false) {
    DocumentViewState state;
    state.path = path;
    state.pinned = pinned;
    return state;
}

QStringList Paths(const QList<DocumentViewState>& list) {
    QStringList paths;
    for (const DocumentViewState& state : list)
        paths << state.path;
    return paths;
}

}  // namespace

class TestStartWidget : public QObject {
    Q_OBJECT
private slots:
    void init() {
        page_ = std::make_unique<QStartWidget>(nullptr);
        page_->resize(1600, 1200);
        page_->show();
        // Waits until the window is really on screen; if that fails, Qt Test skips the test
        // function that was to follow.
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    // Also runs after a failed test, so no page or list is carried into the next one.
    void cleanup() { page_.reset(); }

    void geometryAtScaleOneAndAHalf() {
        // 144 dpi over the base of 96 gives 1.5. The rectangles below are scaled pixels: the left
        // edge 705 is 470 at scale 1.
        QCOMPARE(page_->Scale(), 1.5);
        FlatButton* open = page_->ButtonByText(QStringLiteral("Open Document"));
        QVERIFY(open);
        QCOMPARE(open->geometry(), QRect(705, 105, 375, 37));
        QCOMPARE(page_->ButtonByText(QStringLiteral("User Guide"))->geometry(), QRect(75, 495, 395, 37));
        QCOMPARE(page_->ButtonByText(QStringLiteral("Empty recent files list"))->geometry(),
                 QRect(705, 165, 675, 37));
    }

    void rowsAndHeadings() {
        page_->SetLists({Entry("/r/one.pdf"), Entry("/r/two.pdf")}, {Entry("/p/pin.pdf", true)});
        QCOMPARE(page_->PinnedRows().size(), 1);
        QCOMPARE(page_->RecentRows().size(), 2);
        QCOMPARE(page_->PinnedRows().at(0).rowNumber, 0);
        // The single pinned row takes number 0, so the recent rows are 1 and 2, and index 1 of the
        // recent rows is row 2.
        QCOMPARE(page_->RecentRows().at(1).rowNumber, 2);
        QCOMPARE(page_->PinnedRows().at(0).iconRect.left(), 705);
        QCOMPARE(page_->PinnedRows().at(0).fileName, QStringLiteral("pin.pdf"));
        // The first recent row stands a wider gap below the last pinned row.
        const int pinnedBottom = page_->PinnedRows().at(0).hoverRect.bottom();
        // At scale 1.5 this comes to pinnedBottom + 60 + 60 - 6, that is 114 pixels below the
        // pinned row.
        QCOMPARE(page_->RecentRows().at(0).iconRect.bottom(), int(pinnedBottom + 40 * 1.5 + 60) - 6);
        // A click on the text opens the file.
        QSignalSpy open(page_.get(), &AbstractStartPage::OpenFile);
        // A copy, so its rectangles stay usable whatever the click does to the page's rows.
        const StartPageRow row = page_->RecentRows().at(1);
        QCOMPARE(page_->HitTest(row.textRect.center()), 2);
        page_->ClickRow(2, row.textRect.center());
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).toString(), QStringLiteral("/r/two.pdf"));
    }

    void pinUnpinRemove() {
        // x.pdf is in both lists on purpose: unpinning it later has to deal with the recent entry
        // that already exists.
        page_->SetLists({Entry("/r/a.pdf"), Entry("/r/b.pdf"), Entry("/p/x.pdf")}, {Entry("/p/x.pdf", true)});
        QSignalSpy changed(page_.get(), &AbstractStartPage::update_recent_files_history_t_triggered);
        // Recent rows skip nothing here: all three are unpinned records.
        page_->ClickRow(1, page_->RecentRows().at(0).pinRect.center());
        // Row 1 is the first recent row, a.pdf, since one pinned row precedes it. Pinning appends
        // it to the pinned list and takes it out of the recent one.
        QCOMPARE(Paths(page_->PinnedList()), (QStringList{"/p/x.pdf", "/r/a.pdf"}));
        QCOMPARE(Paths(page_->RecentList()), (QStringList{"/r/b.pdf", "/p/x.pdf"}));
        QCOMPARE(changed.count(), 1);
        // The lists went to the settings.
        QList<DocumentViewState> stored;
        // Read back from the settings rather than from the page, so this fails if the click
        // changed only the lists in memory.
        ReadPinnedFiles(stored);
        QCOMPARE(Paths(stored), (QStringList{"/p/x.pdf", "/r/a.pdf"}));
        // Lays the rows out from the changed lists, so the next click uses matching numbers and
        // rectangles: x.pdf is now row 0 and a.pdf row 1.
        page_->SetLists(page_->RecentList(), page_->PinnedList());
        // Unpinning puts the file first in the recent list and drops its other recent entries.
        page_->ClickRow(0, page_->PinnedRows().at(0).pinRect.center());
        QCOMPARE(Paths(page_->RecentList()), (QStringList{"/p/x.pdf", "/r/b.pdf"}));
        QCOMPARE(Paths(page_->PinnedList()), (QStringList{"/r/a.pdf"}));
        // With one file still pinned, the first recent row is row 1 again, now x.pdf; removing it
        // leaves only b.pdf.
        page_->SetLists(page_->RecentList(), page_->PinnedList());
        // The remove cross drops the row's record.
        page_->ClickRow(1, page_->RecentRows().at(0).removeRect.center());
        QCOMPARE(Paths(page_->RecentList()), (QStringList{"/r/b.pdf"}));
    }

    void pinLimit() {
        QList<DocumentViewState> pinned;
        for (int i = 0; i < 10; ++i)
            pinned << Entry(QStringLiteral("/p/%1.pdf").arg(i), true);
        page_->SetLists({Entry("/r/new.pdf")}, pinned);
        page_->resize(1600, 4000);
        // Set again after the resize so that the rows are laid out for the new height, which
        // leaves room for all eleven.
        page_->SetLists({Entry("/r/new.pdf")}, pinned);
        // Ten pinned files occupy rows 0 to 9, so the recent file is row 10. The refused pin must
        // leave both lists as they were.
        page_->ClickRow(10, page_->RecentRows().at(0).pinRect.center());
        QCOMPARE(page_->PinnedList().size(), 10);
        QCOMPARE(Paths(page_->RecentList()), (QStringList{"/r/new.pdf"}));
        // A file already pinned is refused the same way.
        page_->SetLists({Entry("/p/1.pdf")}, pinned.mid(0, 3));
        // Only three files are pinned here, well under the limit, so the refusal can come only
        // from /p/1.pdf being among them.
        page_->ClickRow(3, page_->RecentRows().at(0).pinRect.center());
        QCOMPARE(page_->PinnedList().size(), 3);
    }

    void elide() {
        const QFontMetrics metrics(page_->font());
        const QString longName = QString(200, QLatin1Char('w')) + QStringLiteral(".pdf");
        const QString shown = QStartWidget::ElideToWidth(longName, metrics, QRect(0, 0, 2000, 40));
        QVERIFY(shown.endsWith(QStringLiteral("...")));
        // The rectangle is 2000 pixels wide, yet the result must stay under 500: the room for a
        // name is much less than the full width passed in.
        QVERIFY(metrics.boundingRect(QRect(0, 0, 2000, 40), 0, shown).width() < 500);
        QCOMPARE(QStartWidget::ElideToWidth(QStringLiteral("a.pdf"), metrics, QRect(0, 0, 2000, 40)),
                 QStringLiteral("a.pdf"));
    }

    void drop() {
        QTemporaryDir dir;
        QStringList files;
        for (const char* name : {"one.pdf", "two words.pdf", "-dash.pdf"}) {
            // Opening for writing creates an empty file, closed when the object leaves scope. The
            // names cover a space and a leading dash.
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            files << file.fileName();
        }
        QMimeData data;
        // The folder and the web address come first and must be passed over without stopping the
        // files behind them.
        QList<QUrl> urls{QUrl::fromLocalFile(dir.path()), QUrl(QStringLiteral("https://example.org/a.pdf"))};
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QSignalSpy open(page_.get(), &AbstractStartPage::OpenFile);
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page_.get(), &event);
        // Five URLs were dropped and three are local files. The signals follow the order of the
        // URLs, so the second one carries the name with the space, unescaped.
        QCOMPARE(open.count(), 3);
        // Paths stay as they are: no separator is rewritten.
        QCOMPARE(open.at(1).at(0).toString(), files.at(1));
    }

private:
    std::unique_ptr<QStartWidget> page_;
};

// The value is set unconditionally, overriding one given by the run, because the expected geometry
// is fixed to this scale.
int main(int argc, char** argv) {
    qputenv("QT_FONT_DPI", "144");
    QApplication app(argc, argv);
    TestStartWidget test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qstartwidget.moc"
