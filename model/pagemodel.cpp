// One page of the document model: its rotation, kept in the page dictionary, and the engine page
// and objects a view loaded.
#include "model/pagemodel.h"

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "shapes/pdfshape.h"

PageModel::PageModel(DocumentModel& document, CPDF_Dictionary* dict) : document_(&document), dict_(dict) {}

// A page made this way has no DocumentModel: Index gives -1 and Note reaches no engine page set.
PageModel::PageModel(CPDF_Document* document, CPDF_Dictionary* dict)
    : engineDocument_(document), dict_(dict) {}

PageModel::~PageModel() {
    DropObjects();
}

// Makes the engine page on the first call and keeps it, so later calls return the same pointer
// until DropEnginePage; null without a document or dictionary.
CPDF_Page* PageModel::LoadEnginePage() {
    CPDF_Document* document = document_ ? document_->Document() : engineDocument_;
    if (!enginePage_ && document && dict_)
        enginePage_ = std::make_unique<CPDF_Page>(document, dict_, true);
    return enginePage_.get();
}

// Does nothing before LoadEnginePage. A parsed page is not parsed again, so a different
// separateForms takes effect only after the page is dropped and loaded anew.
void PageModel::ParseEnginePage(bool separateForms) {
    if (!enginePage_ || enginePage_->IsParsed())
        return;
    CPDF_ParseOptions options;
    options.m_bTextOnly = false;
    options.m_bMarkedContent = true;
    options.m_bSeparateForm = separateForms;
    options.m_bDecodeInlineImage = false;
    enginePage_->ParseContent(&options);
}

void PageModel::DropEnginePage() {
    // The objects go first, as shapes may refer to the engine page they were built over.
    DropObjects();
    enginePage_.reset();
}

bool PageModel::TakeForView() {
    if (viewHeld_)
        return false;
    viewHeld_ = true;
    return true;
}

void PageModel::DropObjects() {
    qDeleteAll(objects_.shapes);
    objects_.shapes.clear();
    objects_.activeIndex = objects_.hoverIndex = -1;
    objects_.undoRecordOpen = false;
    ownObjects_ = false;
    objects_.pendingUndo.reset();
    objects_.undoStack.clear();
    objects_.redoStack.clear();
}

// Searches rather than storing a position, so the answer follows pages inserted, removed or moved.
int PageModel::Index() const {
    CPDF_Document* document = document_ ? document_->Document() : nullptr;
    for (int i = 0, n = document ? document->GetPageCount() : 0; i < n; ++i)
        if (document->GetPage(i) == dict_)
            return i;
    return -1;
}

int PageModel::Rotation() const {
    CPDF_Object* rotate = dict_ ? CPDF_Document::GetInheritedAttribute(dict_, "Rotate") : nullptr;
    // Whole quarter turns, the sign kept until the next line: 450 gives 1, while -90 gives -1 and
    // so 3.
    const int quarter = rotate ? rotate->GetInteger() / 90 % 4 : 0;
    return quarter < 0 ? quarter + 4 : quarter;
}

bool PageModel::Rotate(int value, bool relative) {
    if (!dict_)
        return false;
    int quarter = relative ? Rotation() + value : value;
    // Brings negative turns into 0 to 3: a relative -1 from 0 gives 3, stored as 270 degrees.
    quarter = ((quarter % 4) + 4) % 4;
    dict_->SetAtInteger("Rotate", quarter * 90);
    Note(RotationChanged);
    return true;
}

void PageModel::Note(Changes what) {
    changes_ |= what;
    // The model's own engine pages measure the page again (those not loaded read it when they load).
    if (what & (RotationChanged | BoxesChanged))
        if (EnginePageSet* pages = document_ ? document_->MadeEnginePages() : nullptr)
            pages->PageGeometryChanged(dict_);
    // Sent last, so a listener that asks for the engine pages finds them already told of the new
    // geometry.
    emit changed(what);
}
