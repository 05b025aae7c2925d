/*
 * Carries the choices of an optimised save between the settings store, the image pass and the
 * document model. Stored reads them and brings them into range, Store writes them back, and Images
 * translates them into the codes of the image pass. ApplySaveOptimizedCleanups then changes the
 * model step by step, with the image pass handed in as a callback.
 */
#include "model/saveoptimized.h"

#include <algorithm>

#include "app/settings/globalsettings.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pagetree.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"

namespace {

// The stored JBIG2, CCITT and ZIP choices as the image pass codes them, by list position.
const int kMonoCodes[] = {0, 5, 3};

}  // namespace

SaveOptimizedOptions SaveOptimizedOptions::Stored() {
    GlobalSettings* s = GlobalSettings::Instance();
    SaveOptimizedOptions o;
    // Values outside the range move to its nearest end, so a stored 0 becomes 9.
    auto dpi = [](int value) { return std::clamp(value, 9, 2400); };
    o.jpegQuality = std::clamp(GlobalSettings::GetOptimizeImageJpegLevel(s), 1, 100);
    o.colourDpi = dpi(GlobalSettings::GetOptimizeColorImageDpi(s));
    o.monoDpi = dpi(GlobalSettings::GetOptimizeMonochromeImageDpi(s));
    o.flattenFields = GlobalSettings::GetOptimizeFlattenFormFields(s);
    o.pdfA = GlobalSettings::GetOptimizePdfa(s);
    o.removeUnused = GlobalSettings::GetOptimizeUnusedElements(s);
    const int colour = GlobalSettings::GetOptimizeColorImageFormat(s);
    // An unknown format becomes -1 rather than the nearest valid one, and Images then leaves the
    // format of the image pass at its default.
    o.colourFormat = colour >= 0 && colour < 2 ? colour : -1;
    const int mono = GlobalSettings::GetOptimizeMonochromeImageFormat(s);
    o.monoFormat = mono >= 0 && mono < 3 ? mono : -1;
    o.lossless = GlobalSettings::GetOptimizeLossless(s);
    o.colourImages = GlobalSettings::GetOptimizeColorImages(s);
    o.monoImages = GlobalSettings::GetOptimizeMonochromeImages(s);
    o.grayscale = GlobalSettings::GetConvertToGrayscale(s);
    o.blackAndWhite = GlobalSettings::GetBlackAndWhite(s);
    return o;
}

// Writes the values as they stand; the limits are applied when Stored reads them again.
void SaveOptimizedOptions::Store() const {
    GlobalSettings* s = GlobalSettings::Instance();
    GlobalSettings::SetOptimizeImageJpegLevel(s, jpegQuality);
    GlobalSettings::SetOptimizeColorImageDpi(s, colourDpi);
    GlobalSettings::SetOptimizeMonochromeImageDpi(s, monoDpi);
    GlobalSettings::SetOptimizeFlattenFormFields(s, flattenFields);
    GlobalSettings::SetOptimizePdfa(s, pdfA);
    GlobalSettings::SetOptimizeUnusedElements(s, removeUnused);
    GlobalSettings::SetOptimizeColorImageFormat(s, colourFormat);
    GlobalSettings::SetOptimizeMonochromeImageFormat(s, monoFormat);
    GlobalSettings::SetOptimizeLossless(s, lossless);
    GlobalSettings::SetOptimizeColorImages(s, colourImages);
    GlobalSettings::SetOptimizeMonochromeImages(s, monoImages);
    GlobalSettings::SetConvertToGrayscale(s, grayscale);
    GlobalSettings::SetBlackAndWhite(s, blackAndWhite);
}

// Starts from the defaults of OptimizeOptions and overwrites a format only when the choice is
// valid, as -1 must not reach the pass or index kMonoCodes. A monoFormat of 1, for example, is
// passed on as code 5.
OptimizeOptions SaveOptimizedOptions::Images() const {
    OptimizeOptions options;
    options.optimiseColour = colourImages;
    options.optimiseMono = monoImages;
    options.jpegQuality = jpegQuality;
    if (colourFormat == 0 || colourFormat == 1)
        options.colourFormat = colourFormat;
    if (monoFormat >= 0 && monoFormat < 3)
        options.monoFormat = kMonoCodes[monoFormat];
    options.colourDpi = colourDpi;
    options.monoDpi = monoDpi;
    // blackAndWhite counts only together with grayscale: both give mode 2, grayscale alone gives
    // 1, and without grayscale the default mode stays.
    if (grayscale)
        options.grayMode = blackAndWhite ? 2 : 1;
    return options;
}

bool SaveOptimizedOptions::ChangesImages() const {
    // blackAndWhite is not asked, since it changes nothing unless grayscale is on.
    return colourImages || monoImages || grayscale;
}

void ApplySaveOptimizedCleanups(DocumentModel& model, const SaveOptimizedOptions& options,
                                const std::function<void()>& imagePass) {
    CPDF_Document* doc = model.Document();
    if (!doc)
        return;
    model.TakeSaveGuard(false, !options.flattenFields);
    // pdfA has an effect here only when unused elements are removed.
    if (options.removeUnused)
        model.RemoveUnusedElements(options.pdfA);
    if (imagePass)
        imagePass();
    if (options.mergeLayers && doc->GetRoot()) {
        RebuildFlatPageTree(doc);
        // The catalog's OCProperties entry lists the layers and their states, so without it a
        // viewer has no layers to offer.
        doc->GetRoot()->RemoveAt("OCProperties");
    }
    if (options.flattenFields) {
        // Through the engine pages' own form layer, which knows each page as it loads.
        EnginePageSet& pages = model.EnginePages();
        // The form handle is an opaque pointer to the environment. The form is reached from it
        // link by link, each tested for null before the next is followed.
        auto* env = reinterpret_cast<CPDFDoc_Environment*>(pages.FormHandle());
        CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
        CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
        CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
        for (int i = 0; form && i < pages.Count(); ++i) {
            CPDF_Page* page = pages.EnginePage(i);
            if (page && page->GetPageDict())
                form->FlattenPage(page->GetPageDict());
        }
        // The AcroForm entry goes only after the loop, because flattening works from the form's
        // fields. The model is told last, once the document no longer has a form.
        if (doc->GetRoot())
            doc->GetRoot()->RemoveAt("AcroForm");
        model.NoteFormRemoved();
    }
    // Packing is switched on whatever the options say; only a model without a document returns
    // before this.
    model.SetPackStreams(true);
}
