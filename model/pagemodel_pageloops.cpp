// The page model's decorations, export, text recognition and optimisation: the page operations
// the controller's page loops run on each page.
#include "model/pagemodel.h"

#include <memory>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "model/pagedecorations.h"

namespace {

// The page as a view reads it (marked content kept, forms apart as the setting asks).
std::unique_ptr<CPDF_Page> ParsedPage(CPDF_Document* document, CPDF_Dictionary* dict) {
    if (!document || !dict)
        return nullptr;
    auto page = std::make_unique<CPDF_Page>(document, dict, true);
    CPDF_ParseOptions options;
    options.m_bTextOnly = false;
    options.m_bMarkedContent = true;
    options.m_bSeparateForm = GlobalSettings::GetParseSeparateAllForms(GlobalSettings::Instance());
    options.m_bDecodeInlineImage = false;
    page->ParseContent(&options);
    return page;
}

}  // namespace

template <typename Query>
static auto OnContent(PageModel& model, CPDF_Document* document, Query query) {
    // A held page whose content is parsed carries the view's edits; any other is read afresh.
    if (CPDF_Page* held = model.EnginePage(); held && held->IsParsed())
        return query(held);
    std::unique_ptr<CPDF_Page> page = ParsedPage(document, model.Dict());
    return query(page.get());
}

bool PageModel::HasDecoration(int kind) {
    return OnContent(*this, document_ ? document_->Document() : engineDocument_,
                     [kind](CPDF_Page* page) { return page && PageHasDecoration(page, kind); });
}

void PageModel::CollectHeaderFooterEntries(QMap<QString, ManageHeaderData>& entries, int pageIndex) {
    OnContent(*this, document_ ? document_->Document() : engineDocument_,
              [&entries, pageIndex](CPDF_Page* page) {
                  if (page)
                      CollectPageHeaderFooterEntries(page, pageIndex, entries);
                  return 0;
              });
}

int CountImageObjects(CPDF_Page* page) {
    int count = 0;
    if (page)
        for (const auto& object : *page->GetPageObjectList())
            if (object && object->IsImage())
                ++count;
    return count;
}

int PageModel::CountImages() {
    return OnContent(*this, document_ ? document_->Document() : engineDocument_, CountImageObjects);
}
