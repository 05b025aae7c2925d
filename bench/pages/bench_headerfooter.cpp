// Headers and footers on every page of a long file, against an outside peer in the same run.
//   bench_headerfooter [--pages N] [--runs N]
// Ours: the tab opens the file, applies a footer "Page <<1 of n>>" with a Bates number to every
// page (QTabPage::AddHeaderFooter with the definition its dialog gives) and saves. Peer: `qpdf IN
// --overlay FOOTERS -- OUT`, FOOTERS a file of as many pages carrying the same texts, written
// before timing. Both sides load and write. Then, without a peer, the time from opening the
// watermark dialog on the file to its first preview. Prints the best times and the ratios.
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
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pages/decoration_dialogs/previewpane.h"
#include "pages/decoration_dialogs/watermarkdlg.h"
#include "pages/decorations/previewupdater.h"
#include "pageview/docpage.h"
#include "tabs/decorationdialogrunner.h"
#include "tabs/qtabpage.h"

namespace {

// Body pages, or footer pages that only carry the footer texts.
bool WritePages(const QString& path, int count, bool footers) {
    return WriteTextPages(path, count, [count, footers](int i) -> QByteArray {
        const QByteArray number = QByteArray::number(i + 1);
        if (!footers)
            return "BT /F1 24 Tf 100 400 Td (Body " + number + ") Tj ET";
        return "BT /F1 10 Tf 280 36 Td (Page " + number + " of " + QByteArray::number(count) +
               ") Tj ET BT /F1 10 Tf 480 36 Td (" + number.rightJustified(6, '0') + ") Tj ET";
    });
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
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--pages")
            pages = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }
    FPDF_InitLibrary();
    QTemporaryDir dir;
    const QString in = dir.filePath("long.pdf"), footers = dir.filePath("footers.pdf");
    if (!WritePages(in, pages, false) || !WritePages(footers, pages, true))
        return 1;
    QList<sys_font_list_t> fonts;
    sys_font_list_t sans;
    sans.filePath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    sans.family = sans.displayName = "Liberation Sans";
    sans.objectNumber = -1;
    fonts << sans;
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
    const double oursSize = QFileInfo(ours).size(), peerSize = QFileInfo(peer).size();
    std::printf("Footer with a Bates number on every page of %d pages (best of %d)\n%10s %10s %8s %12s %12s %8s\n"
                "%10.3f %10.3f %8.2f %12.0f %12.0f %8.2f\n",
                pages, runs, "ours s", "qpdf s", "ratio", "ours bytes", "qpdf bytes", "ratio", oursTime, peerTime,
                oursTime / peerTime, oursSize, peerSize, oursSize / peerSize);
    std::printf("ours split: open %.3f s, apply %.3f s, save %.3f s\n", openTime, applyTime,
                oursTime - openTime - applyTime);
    std::printf("Watermark dialog to its first preview on %d pages: %.3f s\n", pages, previewTime);
    return 0;
}
