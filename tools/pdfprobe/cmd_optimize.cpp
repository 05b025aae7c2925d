// pdfprobe optimize IN OUT [--images]: Save Optimized with the dialog's stored (or first-use) choices: images
// recompressed and resampled, unused elements removed (keeping a PDF/A file's conformance when
// "PDF/A Compatible" is on), layers merged and fields flattened as chosen. Exits 1 when OUT could
// not be written. --images turns on both image groups as chosen in the dialog: colour JPEG at
// 150 dpi, quality 80, black and white JBIG2 at 300 dpi.
// Without an image pass the save runs on the document model with the GUI application alone; the
// image pass recompresses through the page view's image objects and needs the page view.
#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

#include "document/qpdfdocument.h"
#include "model/documentmodel.h"
#include "model/saveoptimized.h"
#include "tabs/qtabpage.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

int OptimizeOnModel(const PdfProbeArgs& args, const SaveOptimizedOptions& options) {
    auto app = PdfProbeStartGui();
    DocumentModel model;
    model.ReadSaveSettings();
    if (model.Load(QString::fromStdString(args[0]), QString()) != 0) {
        fprintf(stderr, "Cannot open %s\n", args[0].c_str());
        return 1;
    }
    ApplySaveOptimizedCleanups(model, options);
    if (!PdfProbeSaveModel(model, args[1], "Save failed:", "Save failed: cannot write"))
        return 1;
    printf("Saved %s\n", args[1].c_str());
    return 0;
}

int OptimizeInView(const PdfProbeArgs& args, const SaveOptimizedOptions& choice) {
    auto app = PdfProbeStartWidgets();
    const OptimizeOptions options = choice.Images();
    QTabPage tab(nullptr, false, false, 72);
    if (tab.OpenFile(QString::fromStdString(args[0]), QString()) != 0) {
        fprintf(stderr, "Cannot open %s\n", args[0].c_str());
        return 1;
    }
    QPDFDocument* document = tab.Document();
    document->SetModified();
    document->SetPackStreams(true);
    // Flattening draws the fields into the pages and takes the form away.
    document->TakeSaveGuard(false, !choice.flattenFields);
    if (choice.removeUnused)
        document->RemoveUnusedElements(choice.pdfA);
    document->OptimizeImages(nullptr, options);
    if (choice.mergeLayers)
        document->RemoveOCProperties();
    if (choice.flattenFields)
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

}  // namespace

int PdfProbe_optimize(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    const bool images = PdfProbeTakeSwitch(args, "--images");
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe optimize IN OUT [--images]");
    SaveOptimizedOptions options = SaveOptimizedOptions::Stored();
    if (images) {
        options.colourImages = options.monoImages = true;
        options.colourFormat = 1;
        options.colourDpi = 150;
        options.jpegQuality = 80;
        options.monoFormat = 2;
        options.monoDpi = 300;
    }
    return options.ChangesImages() ? OptimizeInView(args, options) : OptimizeOnModel(args, options);
}
