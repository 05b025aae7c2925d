/*
 * Hands two extension functions to static setters of the form-fill classes; it keeps no state of
 * its own.
 */
#include "engine_ext/annot/formfillhooks.h"

#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine_ext/annot/markupappearance.h"
#include "engine_ext/writer/formxobjects.h"

void InstallFormFillHooks() {
    CPDFSDK_Annot::SetMarkupAppearanceGenerator(&GenerateMarkupAppearance);
    CPDFSDK_PageView::SetImageFormMaker(&CreateFormXObjectFromImage);
}
