// The page view's side of comment replies: replies hang under the comment they answer, and the
// undo record of a comment keeps its "M" date and its reply tree so that bringing a deleted
// comment back brings its replies back too.
#include "pageview/docpagebase.h"

#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "pageview/pageundorecord.h"
#include "shapes/annotshape.h"

void DocPageBase::AdoptReplies(QList<CPDFSDK_Annot*>& pending) {
    // A reply to a reply may come before the reply it answers: offer what is left until a round
    // hangs nothing more.
    bool progress = true;
    while (progress && !pending.isEmpty()) {
        progress = false;
        for (int i = 0; i < pending.size();) {
            CPDF_Dictionary* irt = pending[i]->GetAnnotDict()->GetDictBy("IRT");
            const FX_DWORD target = irt ? irt->GetObjNum() : 0;
            bool adopted = false;
            for (PDFShape* shape : shapes) {
                if (target && shape->IsAnnotation() && shape->ContainsAnnot(target)) {
                    static_cast<AnnotShape*>(shape)->AdoptReply(pending[i]);
                    adopted = true;
                    break;
                }
            }
            if (adopted) {
                pending.removeAt(i);
                progress = true;
            } else {
                ++i;
            }
        }
    }
}

void DocPageBase::SaveAnnotUndoExtras(PageUndoEntry& entry, AnnotShape* shape) {
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    if (!dict)
        return;
    entry.modified = QByteArray(dict->GetStringBy("M").c_str());
    entry.replies.clear();
    if (shape->GetReplyCount() > 0)
        shape->CollectReplies(entry.replies);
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
    CPDFSDK_PageView* view = GetPageView();
    if (!shape || !view)
        return;
    while (shape->GetReplyCount() > 0) {
        AnnotShape* reply = shape->GetReply(0);
        DeleteReplyAnnots(reply);
        const FX_DWORD objNum = reply->GetObjNum();
        if (objNum) {
            shape->RemoveReply(objNum, view);
        } else {
            // A reply without an object number cannot be named: it goes with the tree alone.
            break;
        }
    }
}
