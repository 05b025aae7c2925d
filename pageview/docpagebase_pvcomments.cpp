// The page view's side of comment replies: replies hang under the comment they answer, and the
// undo record of a comment keeps its "M" date and its reply tree so that bringing a deleted
// comment back brings its replies back too.
#include "pageview/docpagebase.h"

#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "model/pageundorecord.h"
#include "pageview/redactionpass.h"
#include "shapes/annotshape.h"

void DocPageBase::AdoptReplies(QList<CPDFSDK_Annot*>& pending) {
    AdoptPageReplies(shapes, pending);
}

void DocPageBase::RestoreAnnotUndoExtras(const PageUndoEntry& entry, AnnotShape* shape) {
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    if (!dict)
        return;
    if (!entry.replies.isEmpty()) {
        // The records keep their own copies, so the same step can be taken again.
        QList<ReplyRecord> replies = entry.replies;
        AnnotShape::AttachReplies(replies, shape, document_, GetPageView());
        shape->UpdateReviewState();
    }
    if (!entry.modified.isEmpty())
        dict->SetAtString("M", CFX_ByteString(entry.modified.constData()));
}

void DocPageBase::DeleteReplyAnnots(AnnotShape* shape) {
    DeletePageReplies(shape, GetPageView());
}
