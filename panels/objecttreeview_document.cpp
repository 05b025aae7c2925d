// The object tree of a tab page: it lists the objects or comments of the document's edit mode,
// follows the page view's objects and selection while it is shown, and selects in the page view
// the rows chosen in it.
#include <QScopedValueRollback>

#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "panels/objecttreeview.h"
#include "shapes/pdfshape.h"
#include "tabs/qtabpage.h"

namespace {

// Counts the rows a page view would give the object tree, without building any.
class ObjectRowCounter : public ObjectTreePanel, public ObjectTreeRows {
public:
    void SetMode(int, const QString&, int) override {}
    void FinishFill() override {}
    void AddPageAnnotations(int, const QList<AnnotShape*>&, const QList<int>&) override {}
    void AddPageObjects(int, const QList<object_row_t>&, bool) override {}
};

}  // namespace

void ObjectTreeView::Attach(QTabPage* tab, std::function<bool()> shown) {
    tab_ = tab;
    shown_ = std::move(shown);
    connect(this, &ObjectTreeView::SelectItems, this, &ObjectTreeView::SelectInDocument);
    connect(tab, &QTabPage::changeShapes, this, &ObjectTreeView::FollowShapes);
    // Before an undo the tree gives up its selection: that empties the page view's selection
    // and the inspector with it, so neither keeps an object the undo removes.
    connect(tab, &QTabPage::aboutToUndo, this, &ObjectTreeView::ClearSelection);
}

bool ObjectTreeView::IsShown() const {
    return tab_ && shown_ && shown_();
}

void ObjectTreeView::Reload() {
    Clear();
    if (tab_)
        tab_->Document()->LoadObjectTree(this);
}

void ObjectTreeView::EditModeChanged() {
    if (IsShown())
        Reload();
}

void ObjectTreeView::BecameCurrent() {
    Reload();
}

void ObjectTreeView::FollowPage() {
    if (!IsShown())
        return;
    QPDFDocument* document = tab_->Document();
    const int mode = document->GetEditMode();
    if (mode >= 0 && mode <= 4)
        Reload();
    int current = -1;
    document->GetActiveShape(current);
    SetCurrent(current, document->CurrentPage());
}

void ObjectTreeView::PageListChanged() {
    // The page change rebuilds the tree of the editing modes; the comments list follows its
    // pages here.
    if (IsShown() && tab_->Document()->GetEditMode() > 4)
        Reload();
}

void ObjectTreeView::SelectInDocument(QList<int> items, int currentItem, int pageNo) {
    const QScopedValueRollback<bool> guard(selecting_, true);
    tab_->Document()->SelectItems(items, currentItem, pageNo);
}

void ObjectTreeView::FollowShapes() {
    if (selecting_ || !IsShown())
        return;
    QPDFDocument* document = tab_->Document();
    const int page = document->CurrentPage();
    PageWidget* view = document->GetPageWidget(page);
    if (!view)
        return;
    int current = -1;
    PDFShape* active = document->GetActiveShape(current);
    ObjectRowCounter counter;
    const int present = view->FillObjectTree(&counter, page, false);
    // A comment's rows show its texts and replies, which change without changing the count.
    if (RecordedObjectCount(page) != present || (active && active->IsMarkup())) {
        SaveExpansion();
        Reload();
        RestoreExpansion();
    }
    QVector<int> selected = view->Model().SelectedIndexes();
    if (selected.isEmpty() && current != -1)
        selected << current;
    const int mode = document->GetEditMode();
    if (mode == 5 || mode == 6) {
        SetCurrent(current, page);
    } else if (mode == 4) {
        for (int index : selected)
            SetCurrent(index, page);
    } else {
        SelectObjects(selected, page);
    }
}
