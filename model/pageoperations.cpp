/*
 * Changes a document's page list through the engine and keeps the model in step with it. The
 * single-page functions check their indexes, change the CPDF_Document, let the model's engine page
 * set follow the new list where there is one, and tell the model that the structure changed. The
 * whole operations hold one ModelPageListChange open while they loop over the pages, so the model
 * sees a single change. Deletion has a check of its own, which tidies the list of pages and
 * gathers the signature warning before anything is touched.
 */
#include "model/pageoperations.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "engine/api/fpdf_formfill.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pagetree.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/pageedits.h"

namespace {

// Walks the field tree depth first and builds each full name from the parent's name and the
// field's own T, so T "b" under "a" gives "a.b". A kid without T keeps its parent's name, and the
// contains test stops that name from being listed twice. The depth limit ends the walk when Kids
// lead back to an ancestor.
void CollectSignedNames(CPDF_Array* fields, const QString& parent, int depth, QStringList& names) {
    for (int i = 0; fields && depth < 32 && i < fields->GetCount(); ++i) {
        CPDF_Dictionary* field = fields->GetDictAt(i);
        if (!field)
            continue;
        QString name = parent;
        if (field->KeyExist("T")) {
            const QString partial = field->GetUnicodeTextBy("T").ToQString();
            name = parent.isEmpty() ? partial : parent + QLatin1Char('.') + partial;
        }
        if (field->GetNameBy("FT") == "Sig" && field->KeyExist("V") && !names.contains(name))
            names.append(name);
        CollectSignedNames(field->GetArrayBy("Kids"), name, depth + 1, names);
    }
}

// One page-list change of the model's history around a whole operation.
class ModelPageListChange {
public:
    explicit ModelPageListChange(DocumentModel& model) : model_(model) { model_.BeginPageListChange(); }
    // Ending the change in the destructor pairs it with the Begin on each way out of the scope. A
    // copy would end the same change twice, hence the deleted copy operations.
    ~ModelPageListChange() { model_.EndPageListChange(); }
    ModelPageListChange(const ModelPageListChange&) = delete;
    ModelPageListChange& operator=(const ModelPageListChange&) = delete;

private:
    DocumentModel& model_;
};

}  // namespace

QStringList SignedFieldNames(CPDF_Document* document) {
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
    QStringList names;
    // Without a catalog, an AcroForm or a Fields array the walk gets null and the list stays
    // empty.
    CollectSignedNames(acroForm ? acroForm->GetArrayBy("Fields") : nullptr, QString(), 0, names);
    return names;
}

QString InvalidatedSignaturesText(CPDF_Document* document) {
    const QStringList names = SignedFieldNames(document);
    if (names.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    // The texts keep the page view's translation context, where the window has always shown them.
    return names.size() == 1
               ? QCoreApplication::translate("QPDFDocument",
                                             "This change can only be saved by writing the whole document anew: "
                                             "the signature %1 will no longer be valid.")
                     .arg(quoted.first())
               : QCoreApplication::translate("QPDFDocument",
                                             "This change can only be saved by writing the whole document anew: "
                                             "the signatures %1 will no longer be valid.")
                     .arg(quoted.join(QStringLiteral(", ")));
}

PageDeletionCheck CheckPageDeletion(CPDF_Document* document, const QList<int>& pages) {
    PageDeletionCheck check;
    const int count = document ? document->GetPageCount() : 0;
    for (int p : pages)
        if (p >= 0 && p < count)
            check.pages << p;
    // std::unique drops only neighbouring equals, so the sort has to come first. In a document of
    // 3 pages, {2, 0, 0, 7} loses the 7 above and becomes {0, 2} here.
    std::sort(check.pages.begin(), check.pages.end());
    check.pages.erase(std::unique(check.pages.begin(), check.pages.end()), check.pages.end());
    if (check.pages.isEmpty())
        return check;
    // The sizes can be compared only because the list now holds valid indexes, each once; {0, 0,
    // 1} of 3 pages must not count as all of them.
    if (check.pages.size() >= count) {
        check.verdict = PageDeletionCheck::Refused;
        check.reason = QCoreApplication::translate("DocumentPanels", "All pages of a document cannot be deleted.");
        return check;
    }
    // Removed pages are written only by a full save, which breaks the document's signatures.
    check.reason = InvalidatedSignaturesText(document);
    // The text doubles as the test: it is empty exactly when no signed field was found.
    check.verdict = check.reason.isEmpty() ? PageDeletionCheck::Allowed : PageDeletionCheck::BreaksSignatures;
    return check;
}

namespace PageOperations {

void BlankPageGeometry(float width, float height, const CFX_FloatRect& box, int* w, int* h, CFX_FloatRect* content) {
    // Whole points, rounded; the content box is written only when it differs from the page.
    *w = int(std::lround(width));
    *h = int(std::lround(height));
    // The box is compared with the size before rounding. A page of 595.28 x 841.89 with a box of
    // the same size becomes 595 x 842 with a box of 595 x 842, which InsertBlankPage then sees as
    // no separate box.
    const bool whole = box.left == 0 && box.bottom == 0 && box.right == width && box.top == height;
    *content = whole ? CFX_FloatRect(0, 0, float(*w), float(*h)) : box;
}

bool InsertBlankPage(DocumentModel& model, int width, int height, const CFX_FloatRect& cropBox, int index) {
    CPDF_Document* document = model.Document();
    if (!document || index < 0 || index > document->GetPageCount())
        return false;
    const bool differs =
        cropBox.left != 0 || cropBox.bottom != 0 || cropBox.right != width || cropBox.top != height;
    if (!PDF_CreateNewPage(document, index, float(width), float(height), differs ? &cropBox : nullptr))
        return false;
    model.NotePageStructureChanged();
    if (EnginePageSet* own = model.MadeEnginePages())
        own->FollowPageList();
    return true;
}

bool DeletePage(DocumentModel& model, int index) {
    CPDF_Document* document = model.Document();
    if (!document || index < 0 || index >= document->GetPageCount())
        return false;
    PDF_DeletePage(document, index);
    if (EnginePageSet* own = model.MadeEnginePages())
        own->FollowPageList();
    model.NotePageStructureChanged();
    return true;
}

bool MovePage(DocumentModel& model, int from, int to) {
    CPDF_Document* document = model.Document();
    const int count = document ? document->GetPageCount() : 0;
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    // A move onto the same place leaves the document alone, yet still counts as a success and is
    // noted below.
    if (from != to) {
        document->MovePage(from, to, document->GetPage(from));
        if (EnginePageSet* own = model.MadeEnginePages())
            own->FollowPageList();
    }
    model.NotePageStructureChanged();
    return true;
}

// Splits the pages into the moved ones and the rest, then puts the moved ones back as one block.
// With count 5, pages {3, 1}, pos 4 and after false, rest is {0, 2, 4}, insertAt is 2 and the
// order is {0, 2, 3, 1, 4}.
QList<int> MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after) {
    QList<int> moved;
    for (int p : pages)
        if (p >= 0 && p < count && !moved.contains(p))
            moved << p;
    if (moved.isEmpty() || pos < 0 || pos >= count)
        return {};
    QList<int> rest;
    for (int i = 0; i < count; ++i)
        if (!moved.contains(i))
            rest << i;
    // Behind the target page, or before it; a target among the moved pages keeps its place
    // among the others: the pages go where it was.
    int insertAt = 0;
    // The target is not in rest here, so its place is the number of unmoved pages before it, and
    // after has no say. For pages {3, 1} and pos 3 these are 0 and 2, so insertAt is 2.
    if (moved.contains(pos)) {
        for (int i = 0; i < pos; ++i)
            insertAt += moved.contains(i) ? 0 : 1;
    } else {
        insertAt = rest.indexOf(pos) + (after ? 1 : 0);
    }
    QList<int> order = rest.mid(0, insertAt);
    order += moved;
    order += rest.mid(insertAt);
    return order;
}

void InsertBlankPageRun(DocumentModel& model, int index, int count, float width, float height,
                        const CFX_FloatRect& box) {
    int w = 0, h = 0;
    CFX_FloatRect content;
    BlankPageGeometry(width, height, box, &w, &h, &content);
    const ModelPageListChange change(model);
    // Each new page goes in at the same index and pushes the earlier ones back; as they are all
    // alike, their order does not matter.
    for (int i = 0; i < count; ++i)
        InsertBlankPage(model, w, h, content, index);
}

bool DeletePages(DocumentModel& model, const QList<int>& pages) {
    QList<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    bool any = false;
    // DeletePage expects an open field edit to be over, so the focus is dropped before the first
    // page goes.
    if (model.FormHandle())
        FORM_ForceToKillFocus(model.FormHandle());
    const ModelPageListChange change(model);
    // Going from the highest index down keeps the remaining indexes valid: with {1, 3}, deleting 3
    // first leaves page 1 where it was. The call stands before "|| any" so that it runs even after
    // an earlier success.
    for (int i = sorted.size() - 1; i >= 0; --i)
        any = DeletePage(model, sorted[i]) || any;
    return any;
}

bool ApplyPageOrder(DocumentModel& model, const QList<int>& order) {
    const int count = model.Document() ? model.Document()->GetPageCount() : 0;
    if (order.size() != count)
        return false;
    QList<int> present;
    for (int i = 0; i < count; ++i)
        present << i;
    {
        const ModelPageListChange change(model);
        for (int j = 0; j < count; ++j) {
            // present mirrors the page list as it is after the moves so far, since order names
            // pages by their old indexes. For {2, 0, 1} the first step moves 2 to 0, present
            // becomes {2, 0, 1} and no other move is needed. order must hold each index once, or
            // the lookup finds no page.
            const int from = present.indexOf(order[j]);
            if (from != j) {
                MovePage(model, from, j);
                present.move(from, j);
            }
        }
    }
    return true;
}

void RotatePages(DocumentModel& model, const QList<int>& pages, int quarterTurns) {
    CPDF_Document* document = model.Document();
    if (!document)
        return;
    const ModelPageListChange change(model);
    EnginePageSet& own = model.EnginePages();
    for (int i = pages.size() - 1; i >= 0; --i) {
        const int index = pages.at(i);
        // Indexes outside the document are skipped, while a page listed twice is turned twice.
        if (index >= 0 && index < document->GetPageCount())
            RotateEnginePage(own.EnginePage(index), quarterTurns, true);
    }
}

}  // namespace PageOperations
