// Find on a tab page and the banner requests of the Edit Document command.
#include "model/docsecurityinfo.h"
#include "document/qpdfdocument.h"
#include "tabs/bannerboard.h"
#include "tabs/qtabpage.h"

namespace {
// Message board type of the protected-document banner.
constexpr int kProtectedDocumentBanner = 5;
// Alignment of a found hit: its right edge is brought into view.
constexpr int kHitAlignRight = 2;
}  // namespace

bool QTabPage::Find(bool forward, const QString& text, bool caseSensitive, bool wholeWord, bool includeComments) {
    if (text.isEmpty() || document_->PageCount() < 1)
        return false;
    search_st_t hit;
    const int matchCase = caseSensitive ? 1 : 0;
    const bool found = forward ? document_->FindNext(text, hit, matchCase, wholeWord, includeComments)
                               : document_->FindPrevious(text, hit, matchCase, wholeWord, includeComments);
    if (!found)
        return false;
    document_->GotoSearchResult(hit, kHitAlignRight);
    // The thumbnails follow the page through the change notification.
    emit changePage();
    return true;
}

bool QTabPage::FindNext(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments) {
    return Find(true, text, caseSensitive, wholeWord, includeComments);
}

bool QTabPage::FindPrevious(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments) {
    return Find(false, text, caseSensitive, wholeWord, includeComments);
}

bool QTabPage::EditDocument() {
    if (document_->IsDynamicXFA())
        return false;
    const DocSecurityInfo security = document_->GetSecurity();
    if (security.fullAccess || (security.modify && security.copy && security.assemble))
        return false;
    if (banners_)
        banners_->ShowBanner(kProtectedDocumentBanner);
    return true;
}
