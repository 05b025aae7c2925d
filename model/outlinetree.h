// The outline (bookmarks) of a document as a plain tree of PDFBookmark records, without a
// widget: what a road that builds a new document's outline fills (the combined file's one
// bookmark per input with the inputs' own bookmarks), and what a view can show by walking its
// items. Also the writer both this tree and the Bookmarks panel's tree hand their flattened
// entries to.
#pragma once

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "engine_ext/doc/dest.h"
#include "model/pdfbookmark.h"

class CPDF_Dictionary;
class CPDF_Document;
class OutlineTransfer;

// One entry of the flattened outline, in pre-order.
struct bookmark_node_t {
    QString title;
    int first = -1;
    int last = -1;
    int next = -1;
    int prev = -1;
    int parent = -1;
    int count = 0;
    int objNum = -1;
    CPDF_Dictionary* dict = nullptr;
    PDFBookmark bookmark;
};

// Fills each node's parent, next, prev and count from the records' level and parentIndex
// (first and last are the caller's, from its tree).
void LinkOutlineNodes(QVector<bookmark_node_t>& nodes);
// Writes the linked nodes as the document's outline, reusing the outline dictionaries the
// records name; an empty list removes the outline. Each node gets its dictionary and objNum.
void WriteOutline(CPDF_Document* doc, QVector<bookmark_node_t>& nodes);
// The destination a bookmark goes to: its page as the page's object number.
dest_t OutlineDestination(const PDFBookmark& record);
// A bookmark titled title leading to the page at pageIndex through a go-to action written into doc.
PDFBookmark PageBookmarkRecord(CPDF_Document* doc, int pageIndex, const QString& title);

class OutlineTree {
public:
    struct Item {
        PDFBookmark record;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
    };

    OutlineTree();
    ~OutlineTree();
    OutlineTree(const OutlineTree&) = delete;
    OutlineTree& operator=(const OutlineTree&) = delete;

    int TopLevelCount() const { return int(topLevel_.size()); }
    Item* TopLevel(int index) const;
    // The entries in pre-order, with their level, parent index and first and last child.
    QVector<bookmark_node_t> Flatten() const;

    // The document whose pages the entries lead to (where copied entries write their actions).
    CPDF_Document* document = nullptr;

    // A top-level entry leading to the page, placed after anchor (first when anchor is null).
    Item* AddPageBookmark(int pageIndex, const QString& title, Item* anchor, CPDF_Document* doc);
    // Copies the source's entries that lead to pages the transfer copied, their top level
    // placed after anchor.
    void AppendOutline(CPDF_Document* source, OutlineTransfer* transfer, Item* anchor);
    // Writes the entries as the outline of doc; each remembers its dictionary for the next write.
    void SaveToDocument(CPDF_Document* doc);

private:
    int IndexOfTopLevel(const Item* item) const;
    Item* InsertTopLevel(int index, std::unique_ptr<Item> item);
    Item* AddItem(bool firstInList, const PDFBookmark& record, Item* ref, Item* anchor);

    std::vector<std::unique_ptr<Item>> topLevel_;
    int itemCounter_ = 0;
    Item* lastItem_ = nullptr;
    Item* lastTopLevelItem_ = nullptr;
};
