// Save Optimized without a dialog: the choices as a plain record (the dialog shows and fills
// one, the settings store keeps it between runs) and the clean-ups an optimised save makes on
// the document model.
#pragma once

#include <functional>

#include "engine_ext/writer/optimizeoptions.h"

class DocumentModel;

struct SaveOptimizedOptions {
    bool removeUnused = true;
    bool flattenFields = false;
    bool mergeLayers = false;  // asked each time, never stored
    bool pdfA = false;
    bool grayscale = false;      // convert the document to grayscale
    bool blackAndWhite = false;  // ... as black and white rather than shades of gray
    bool colourImages = false;   // recompress colour and grayscale images
    int colourDpi = 150;
    int colourFormat = 1;  // 0 ZIP, 1 JPEG; -1 none of them
    bool lossless = false;
    int jpegQuality = 80;
    bool monoImages = false;  // recompress black-and-white images
    int monoDpi = 300;
    int monoFormat = 2;  // 0 ZIP, 1 CCITT Group 4, 2 JBIG2; -1 none of them

    // The stored choices (their first-use values when none are stored), held to the ranges the
    // dialog offers.
    static SaveOptimizedOptions Stored();
    // Keeps the choices for the next run (all but mergeLayers).
    void Store() const;
    // The options of the image pass: recompression and the grayscale mode.
    OptimizeOptions Images() const;
    // Whether the save recompresses or converts images (a pass over the pages' image objects).
    bool ChangesImages() const;
};

// The clean-ups of an optimised save on the model's own engine pages, in the window's order:
// the write guard taken as the window takes it (the form kept unless it is flattened), unused
// elements removed (keeping PDF/A conformance when pdfA is on), layers merged, form fields
// flattened into the pages; then the streams are packed at the next save. The image pass
// (ChangesImages()) works on the pages' shapes, which live above the model: imagePass, when
// given, runs it in the window's place, after the unused elements go and before the layers
// are merged.
void ApplySaveOptimizedCleanups(DocumentModel& model, const SaveOptimizedOptions& options,
                                const std::function<void()>& imagePass = {});
