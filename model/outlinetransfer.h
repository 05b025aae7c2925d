// Carries outline entries of a source document over to pages copied out of it. Source pages
// are marked with "PageObjNum" before the page import; each copy in the target then names the
// object number of the page it came from, and the carried entries are made to lead to it.
#pragma once

#include <QList>
#include <QSet>

class CPDF_Dictionary;
class CPDF_Document;
struct PDFBookmark;

// Removes the marks from the target's pages, then marks every page of the source with its own
// object number. Either may be null.
void MarkPagesWithObjNum(CPDF_Document* source, CPDF_Document* target);
void RemovePageObjNumMarks(CPDF_Document* document);

class OutlineTransfer {
public:
    // 1-based source page numbers of the copy, duplicates and any order allowed.
    explicit OutlineTransfer(const QList<int>& pages);

    // True when some outline item of the source leads to a copied page.
    static bool CollectItems(OutlineTransfer* transfer, CPDF_Document* source);
    // When the item leads to a copied page: writes a go-to action for the copy into the target,
    // fills the record's title, colour, style and actionObjNum, and returns true.
    static bool TransferItem(CPDF_Dictionary* item, OutlineTransfer* transfer, PDFBookmark& record,
                             CPDF_Document* source, bool& container, CPDF_Document* target);

    bool IsCopied(int pageIndex) const { return copied_.contains(pageIndex); }

private:
    QList<int> copiedOrder_;
    QSet<int> copied_;
};
