// pdfprobe optimize IN OUT [--images]: Save Optimized with the dialog's stored (or first-use) choices: images
// recompressed and resampled, unused elements removed (keeping a PDF/A file's conformance when
// "PDF/A Compatible" is on), layers merged and fields flattened as chosen. Exits 1 when OUT could
// not be written. --images turns on both image groups as chosen in the dialog: colour JPEG at
// 150 dpi, quality 80, black and white JBIG2 at 300 dpi.
// The save runs on the document model with the GUI application alone; the image pass
// recompresses through image shapes built over the model's own engine pages, as the page view
// builds them, with no page view and no widget.
#include <QGuiApplication>
#include <QString>

#include <cstdio>

#include "model/documentmodel.h"
#include "model/saveoptimized.h"
#include "pageview/pageimageoptimize.h"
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
    std::function<void()> imagePass;
    if (options.ChangesImages())
        imagePass = [&model, images = options.Images()]() {
            OptimizeEnginePageImages(model.EnginePages(), model.Document(), images);
        };
    ApplySaveOptimizedCleanups(model, options, imagePass);
    if (!PdfProbeSaveModel(model, args[1], "Save failed:", "Save failed: cannot write"))
        return 1;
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
    return OptimizeOnModel(args, options);
}
