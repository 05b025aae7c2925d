// Headers and footers on every page of a long file, against an outside peer in the same run.
//   bench_headerfooter [--pages N] [--runs N] [--keep FILE]
// Ours: the tab opens the file, applies a footer "Page <<1 of n>>" with a Bates number to every
// page (QTabPage::AddHeaderFooter with the definition its dialog gives) and saves. Peer: `qpdf IN
// --overlay FOOTERS -- OUT`, FOOTERS a file of as many pages carrying the same texts, written
// before timing. Both sides load and write. Then, without a peer, the time from opening the
// watermark dialog on the file to its first preview. Then the batch road: Add To Multiple Files
// with save and close over ten files of 100 pages, Bates numbers running on, against ten qpdf
// --overlay runs. Prints the best times and the ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../common/text_pages.h"
#include "../common/time_tool.h"
#include "app/fonts/sysfontlist.h"
#include "tests/support/testfonts.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pages/decoration_dialogs/headerfooterbatchjob.h"
#include "pages/decoration_dialogs/previewpane.h"
#include "pages/decoration_dialogs/watermarkdlg.h"
#include "pages/decorations/previewupdater.h"
#include "pageview/docpage.h"
#include "tabs/decorationdialogrunner.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// Body pages, or footer pages that only carry the footer texts, Bates numbers from batesBase + 1.
bool WritePages(const QString& path, int count, bool footers, int batesBase = 0) {
    return WriteTextPages(path, count, [count, footers, batesBase](int i) -> QByteArray {
        const QByteArray number = QByteArray::number(i + 1);
        if (!footers)
            return "BT /F1 24 Tf 100 400 Td (Body " + number + ") Tj ET";
        return "BT /F1 10 Tf 280 36 Td (Page " + number + " of " + QByteArray::number(count) +
               ") Tj ET BT /F1 10 Tf 480 36 Td (" + QByteArray::number(batesBase + i + 1).rightJustified(6, '0') +
               ") Tj ET";
    });
}

double FolderBytes(const QStringList& paths) {
    double bytes = 0;
    for (const QString& path : paths)
        bytes += QFileInfo(path).size();
    return bytes;
}

// The header and footer dialog as a user fills it: the footer texts, every page.
class FooterDialog : public DecorationDialogRunner {
public:
    int pages = 0;
    bool AskHeaderFooter(QWidget*, QPDFDocument*, bool, const HeaderFooterEntry*, headers_and_footers& d,
                         QList<int>& p) override {
        d.leftMargin = d.rightMargin = 72;
        d.topMargin = d.bottomMargin = 36;
        d.fontSize = 10;
        d.color = Qt::black;
        d.fontFamily = "Liberation Sans";
        d.footerCenter = "Page <<1 of n>>";
        d.footerRight = "<<Bates Number#6#1>>";
        for (int i = 0; i < pages; ++i)
            p << i;
        return true;
    }
    bool AskWatermark(QWidget*, QPDFDocument*, WatermarkOptions&, QList<int>&) override { return false; }
    bool AskBackground(QWidget*, QPDFDocument*, BackgroundOptions&, QList<int>&) override { return false; }
    bool AskDeletePages(QWidget*, int, int, int, QList<int>&) override { return false; }
    void RunManage(QWidget*, int, std::shared_ptr<HeaderFooterEntries>, const EntryOperation&) override {}
    void RunHeaderFooterBatch(QDocTab*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    int pages = 1000, runs = 3;
    QString keep;  // a copy of our output, to look into
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--pages")
            pages = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--keep")
            keep = args[i + 1];
    }
    FPDF_InitLibrary();
    QTemporaryDir dir;
    const QString in = dir.filePath("long.pdf"), footers = dir.filePath("footers.pdf");
    if (!WritePages(in, pages, false) || !WritePages(footers, pages, true))
        return 1;
    QList<sys_font_list_t> fonts = LiberationSansFonts();
    FooterDialog dialog;
    dialog.pages = pages;
    QTabPage::SetDecorationDialogRunner(&dialog);

    const QString ours = dir.filePath("ours.pdf"), peer = dir.filePath("peer.pdf");
    double oursTime = 1e9, peerTime = 1e9, previewTime = 1e9, openTime = 0, applyTime = 0;
    for (int run = 0; run < runs; ++run) {
        {
            QElapsedTimer t;
            t.start();
            QTabPage tab(nullptr, false, false, 72);
            if (tab.OpenFile(in, QString()) != 0)
                return 2;
            tab.Document()->SetFontList(&fonts);
            const qint64 opened = t.nsecsElapsed();
            if (!tab.AddHeaderFooter(false, {}, nullptr))
                return 3;
            const qint64 applied = t.nsecsElapsed();
            if (!tab.Save(ours, nullptr, false))
                return 3;
            const double total = t.nsecsElapsed() / 1e9;
            if (total < oursTime) {
                oursTime = total;
                openTime = opened / 1e9;
                applyTime = (applied - opened) / 1e9;
            }
        }
        peerTime = std::min(peerTime, TimeTool("qpdf", {in, "--overlay", footers, "--", peer}));
        {
            QTabPage tab(nullptr, false, false, 72);
            if (tab.OpenFile(in, QString()) != 0)
                return 2;
            tab.Document()->SetFontList(&fonts);
            QElapsedTimer t;
            t.start();
            WatermarkDlg watermark(nullptr, tab.Document());
            while (watermark.Preview()->Picture()->Image().isNull() && t.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            previewTime = std::min(previewTime, t.nsecsElapsed() / 1e9);
        }
    }
    // The batch road: Add To Multiple Files over ten files of 100 pages with save and close,
    // against ten qpdf --overlay runs. Our side saves onto its inputs: each run starts from
    // fresh copies, made before timing.
    const int files = 10, filePages = 100;
    QStringList pristine, batch, batchFooters, batchPeer;
    QList<BatchFile> batchList;
    for (int i = 0; i < files; ++i) {
        pristine << dir.filePath(QString("file%1.pdf").arg(i));
        batch << dir.filePath(QString("batch%1.pdf").arg(i));
        batchFooters << dir.filePath(QString("footers%1.pdf").arg(i));
        batchPeer << dir.filePath(QString("peer%1.pdf").arg(i));
        if (!WritePages(pristine.last(), filePages, false) ||
            !WritePages(batchFooters.last(), filePages, true, i * filePages))
            return 1;
        batchList << BatchFile{batch.last(), QString("1-%1").arg(filePages)};
    }
    HeaderFooterBatchJob::Prompts prompts;
    prompts.chooseFiles = [&](QWidget*, const QList<QPair<QString, int>>&, const QString&, int,
                              QList<BatchFile>& list, bool& close) {
        list = batchList;
        close = true;
        return true;
    };
    bool batchFailed = false;
    prompts.leftOut = [&](QWidget*, const QString&, bool) { return !(batchFailed = true); };
    prompts.saveFailed = [&](QWidget*, const QString&) { batchFailed = true; };
    double batchTime = 1e9, batchPeerTime = 1e9;
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < files; ++i) {
            QFile::remove(batch[i]);
            if (!QFile::copy(pristine[i], batch[i]))
                return 4;
        }
        {
            QElapsedTimer t;
            t.start();
            QDocTab tabs(nullptr, nullptr);
            tabs.SetFontList(&fonts);
            // As the main window does: a tab asked to close goes.
            QObject::connect(&tabs, &QDocTab::closeRequested, &tabs, [&tabs](int index, bool) {
                QWidget* page = tabs.widget(index);
                tabs.removeTab(index);
                delete page;
            });
            HeaderFooterBatchJob job(&tabs, prompts);
            if (batchFailed || tabs.count() != 0)
                return 5;
            batchTime = std::min(batchTime, t.nsecsElapsed() / 1e9);
        }
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < files; ++i)
            TimeTool("qpdf", {pristine[i], "--overlay", batchFooters[i], "--", batchPeer[i]});
        batchPeerTime = std::min(batchPeerTime, t.nsecsElapsed() / 1e9);
    }

    const double oursSize = QFileInfo(ours).size(), peerSize = QFileInfo(peer).size();
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(ours, keep);
    }
    std::printf("Footer with a Bates number on every page of %d pages (best of %d)\n%10s %10s %8s %12s %12s %8s\n"
                "%10.3f %10.3f %8.2f %12.0f %12.0f %8.2f\n",
                pages, runs, "ours s", "qpdf s", "ratio", "ours bytes", "qpdf bytes", "ratio", oursTime, peerTime,
                oursTime / peerTime, oursSize, peerSize, oursSize / peerSize);
    std::printf("ours split: open %.3f s, apply %.3f s, save %.3f s\n", openTime, applyTime,
                oursTime - openTime - applyTime);
    std::printf("Watermark dialog to its first preview on %d pages: %.3f s\n", pages, previewTime);
    const double batchSize = FolderBytes(batch), batchPeerSize = FolderBytes(batchPeer);
    std::printf("Add To Multiple Files, %d files of %d pages, save and close (best of %d)\n%10s %10s %8s %12s %12s %8s\n"
                "%10.3f %10.3f %8.2f %12.0f %12.0f %8.2f\n",
                files, filePages, runs, "ours s", "qpdf s", "ratio", "ours bytes", "qpdf bytes", "ratio", batchTime,
                batchPeerTime, batchTime / batchPeerTime, batchSize, batchPeerSize, batchSize / batchPeerSize);
    return 0;
}
