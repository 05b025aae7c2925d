// pdfprobe optimize IN OUT [--images]: Save Optimized with the dialog's stored (or first-use) choices: images
// recompressed and resampled, unused elements removed (keeping a PDF/A file's conformance when
// "PDF/A Compatible" is on), layers merged and fields flattened as chosen. Exits 1 when OUT could
// not be written. --images turns on both image groups as chosen in the dialog: colour JPEG at
// 150 dpi, quality 80, black and white JBIG2 at 300 dpi.
#include <QApplication>
#include <QString>

#include <cstdio>

#include "document/qpdfdocument.h"
#include "pages/saveoptimizeddialog.h"
#include "shapes/optimizeoptions.h"
#include "tabs/qtabpage.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_optimize(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    const bool images = PdfProbeTakeSwitch(args, "--images");
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe optimize IN OUT [--images]");
    auto app = PdfProbeStartWidgets();
    OptimizeOptions options;
    bool flatten = false, pdfA = true, removeUnused = true, mergeLayers = false;
    {
        SaveOptimizedDialog dialog(nullptr);
        dialog.GetOptions(options);
        flatten = dialog.IsFlattenFields();
        pdfA = dialog.IsPdfA();
        removeUnused = dialog.IsRemoveUnused();
        mergeLayers = dialog.IsMergeLayers();
    }
    if (images) {
        options.optimiseColour = options.optimiseMono = true;
        options.colourFormat = 1;
        options.colourDpi = 150;
        options.jpegQuality = 80;
        options.monoFormat = 3;
        options.monoDpi = 300;
    }
    QTabPage tab(nullptr, false, false, 72);
    if (tab.OpenFile(QString::fromStdString(args[0]), QString()) != 0) {
        fprintf(stderr, "Cannot open %s\n", args[0].c_str());
        return 1;
    }
    QPDFDocument* document = tab.Document();
    document->SetModified();
    document->SetPackStreams(true);
    // Flattening draws the fields into the pages and takes the form away.
    document->TakeSaveGuard(false, !flatten);
    if (removeUnused)
        document->RemoveUnusedElements(pdfA);
    document->OptimizeImages(nullptr, options);
    if (mergeLayers)
        document->RemoveOCProperties();
    if (flatten)
        document->FlattenForms();
    if (!tab.Save(QString::fromStdString(args[1]), nullptr, false)) {
        if (!document->LastSaveError().isEmpty())
            fprintf(stderr, "Save failed: %s: %s\n", args[1].c_str(), document->LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Save failed: cannot write %s\n", args[1].c_str());
        return 1;
    }
    printf("Saved %s\n", args[1].c_str());
    return 0;
}
