// One page export of every page of a file, run through a document controller as the program
// runs it, timed from loading the file to the written export.
#pragma once

#include <QElapsedTimer>
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QString>

#include <memory>

#include "bench/common/bench_scroll_area.h"
#include "convert/tables/exportdocument.h"
#include "convert/tables/pageexports.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"

// Runs an outside tool (in `folder` when given) and waits for it; true when it ends with 0. Its
// standard output goes to *output when asked for.
inline bool RunTool(const QString& program, const QStringList& args, const QString& folder = QString(),
                    QByteArray* output = nullptr) {
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    const bool ok = p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAllStandardOutput();
    return ok;
}

// The engine, the glyph outlines and the page views as the program sets them up; exports open
// nothing when done.
inline void StartExportBench() {
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallDocPageFactory();
    ExportDocument::SetFileOpener([](const QString&) { return true; });
}

// Milliseconds, or -1 when the file cannot be loaded or the export fails.
inline double TimePageExport(const QString& pdf, PageExportFormat format, const QString& out) {
    BenchScrollArea area;
    auto* document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(&area);
    area.setWidget(document);
    QElapsedTimer t;
    t.start();
    if (document->LoadPDF(pdf, QString()) != 0)
        return -1;
    QList<int> pages;
    for (int i = 0; i < document->PageCount(); ++i)
        pages << i;
    std::unique_ptr<ExportDocument> job = MakePageExportJob(format, out, pages, PageExportOptions());
    const bool ok = RunPageExportJob(format, document, job.get());
    job.reset();
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}
