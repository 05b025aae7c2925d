// The bookmarks panel over its tab's document: going to a bookmark, adding one at the current
// view, renames, new destinations and properties, and writing the tree into the document.
#include "panels/qbookmarkstree.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <algorithm>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "app/util/pagerange.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "model/outlinetransfer.h"
#include "tabs/qtabpage.h"

namespace {

QBookmarksTree::PropertiesCommand& InstalledProperties() {
    static QBookmarksTree::PropertiesCommand command;
    return command;
}

}  // namespace

void QBookmarksTree::SetPropertiesCommand(PropertiesCommand command) {
    InstalledProperties() = std::move(command);
}

void QBookmarksTree::SetDocument(QPDFDocument* document) {
    // The outline loaded into the tree is not written back.
    const QScopedValueRollback<bool> loading(loading_, true);
    ClearItems();
    LoadFromDocument(document->GetCPDFDocument());
    expandToDepth(0);
}

QPDFDocument* QBookmarksTree::TabDocument() const {
    return tab_ ? tab_->Document() : nullptr;
}

void QBookmarksTree::Attach(QTabPage* tab) {
    tab_ = tab;
    connect(this, &QBookmarksTree::goToPage, this, &QBookmarksTree::GoToBookmark);
    connect(this, &QBookmarksTree::RunAction, tab, &QTabPage::RunAction);
    connect(this, &QBookmarksTree::act_set_dest_bookmark, this, &QBookmarksTree::SetDestinationToView);
    // Add Bookmark from the panel's button and menu, and from a page's context menu (with the
    // text selected there as the title).
    connect(this, &QBookmarksTree::act_addBookmark, this, &QBookmarksTree::AddAtView);
    connect(tab->Document(), &QPDFDocument::act_addBookmark, this, &QBookmarksTree::AddAtView);
    connect(this, &QTreeWidget::itemChanged, this, &QBookmarksTree::Renamed);
    // A delete drops the references only: the action objects may be used elsewhere.
    connect(this, &QBookmarksTree::act_delete_bookmark, this, &QBookmarksTree::WriteToDocument);
    connect(this, &QBookmarksTree::ItemChanged, this, &QBookmarksTree::WriteToDocument);
    connect(tab, &QTabPage::pagesImportedWithBookmarks, this, &QBookmarksTree::ImportBookmarks);
    connect(this, &QBookmarksTree::act_properties_bookmark, this, [this](PDFBookmark record) {
        if (!InstalledProperties()) {
            ShowNotAvailableYet(this, tr("Bookmark Properties"), LaterPart::Forms);
            return;
        }
        if (!TabDocument()->GetCPDFDocument() || !InstalledProperties()(tab_, record, false))
            return;
        UpdateSelected(record);
        WriteToDocument();
    });
}

void QBookmarksTree::GoToBookmark(const dest_t& dest) {
    QPDFDocument* document = TabDocument();
    CPDF_Document* engine = document->GetCPDFDocument();
    const int index = engine && dest.pageId > 0 ? engine->GetPageIndex(FX_DWORD(dest.pageId)) : -1;
    if (index < 0 || index >= document->PageCount())
        return;
    dest_t view = dest;
    view.pageId = document->GetPageId(index);
    tab_->GoToPage(view);
    emit wentToBookmark();
}

QTreeWidgetItem* QBookmarksTree::AnchorForInsert(int index, int kind) const {
    QPDFDocument* document = TabDocument();
    CPDF_Document* engine = document ? document->GetCPDFDocument() : nullptr;
    const int count = topLevelItemCount();
    if (!engine || count == 0)
        return nullptr;
    // The page of a top-level bookmark; one whose page is not found counts as the last page.
    QVector<int> pages(count);
    for (int i = 0; i < count; ++i) {
        const int objNum = Record(topLevelItem(i)).page;
        const int page = objNum > 0 ? engine->GetPageIndex(FX_DWORD(objNum)) : -1;
        pages[i] = page >= 0 && page < document->PageCount() ? page : document->PageCount() - 1;
    }
    // Inserting before a page: without a bookmark on that page, the highest bookmark page
    // below it stands in for it.
    const bool exact = kind == 0 || kind == 2;
    if (exact && !pages.contains(index)) {
        int below = -1;
        for (int page : pages)
            if (page < index)
                below = std::max(below, page);
        index = below;
    }
    int lowest = pages.first();
    QTreeWidgetItem* candidate = nullptr;
    int candidatePage = -1;
    for (int i = 0; i < count; ++i) {
        lowest = std::min(lowest, pages[i]);
        if (exact && pages[i] == index && !candidate)
            return i > 0 ? topLevelItem(i - 1) : nullptr;
        if (pages[i] < index && (!candidate || pages[i] > candidatePage)) {
            candidate = topLevelItem(i);
            candidatePage = pages[i];
        }
    }
    if (index < lowest)
        return nullptr;
    return candidate ? candidate : topLevelItem(count - 1);
}

void QBookmarksTree::ImportBookmarks(CPDF_Document* source, const QString& range, int firstPage) {
    QTreeWidgetItem* anchor = AnchorForInsert(firstPage, 0);
    OutlineTransfer transfer(ParsePageRange(range));
    AppendOutline(source, &transfer, anchor);
    RemovePageObjNumMarks(TabDocument()->GetCPDFDocument());
}

bool QBookmarksTree::CurrentViewBookmark(PDFBookmark& record, bool withZoom) const {
    QPDFDocument* document = TabDocument();
    CPDF_Document* engine = document->GetCPDFDocument();
    const dest_t view = tab_->GetCurrentViewDest();
    const int index = document->FindPageById(view.pageId);
    CPDF_Dictionary* page = engine && index >= 0 ? engine->GetPage(index) : nullptr;
    if (!page)
        return false;
    record.page = static_cast<int>(page->GetObjNum());
    record.top = view.top;
    record.left = view.left;
    record.zoom = view.zoom;
    record.fitMode = view.fitMode;
    if (!withZoom) {
        // The reader's zoom stays when the bookmark is followed.
        record.zoom = 0;
        record.fitMode = 0;
    }
    // The destination goes through a go-to action of its own; an older chain stays in the
    // document for whatever else uses it.
    PDFActionList actions(0, nullptr, nullptr, engine);
    actions.SetGoToDestination(Destination(record), true);
    actions.Save();
    CPDF_Dictionary* first = actions.GetAction(0);
    record.actionObjNum = first ? static_cast<int>(first->GetObjNum()) : 0;
    return record.actionObjNum > 0;
}

void QBookmarksTree::AddAtView(const QString& text) {
    if (!editingEnabled || !TabDocument()->GetCPDFDocument())
        return;
    PDFBookmark record;
    record.title = text.simplified().isEmpty() ? tr("untitled") : text.simplified();
    // With the properties dialog installed, a new bookmark is made in it (title, look and
    // actions, starting with a go-to to the current view); otherwise it goes to the current
    // view at once and its title is edited in place.
    const bool inDialog = bool(InstalledProperties());
    if (inDialog ? !InstalledProperties()(tab_, record, true) : !CurrentViewBookmark(record, true))
        return;
    QTreeWidgetItem* item = AddNewBookmark(record);
    WriteToDocument();
    emit showRequested();
    clearSelection();
    setCurrentItem(item);
    scrollToItem(item);
    if (!inDialog)
        editItem(item, 0);  // F2 edits it again later
}

void QBookmarksTree::Renamed(QTreeWidgetItem* item, int column) {
    if (!item || column != 0)
        return;
    PDFBookmark record = Record(item);
    const QString title = item->text(0).simplified();
    if (title == record.title)
        return;
    if (title.isEmpty() || !editingEnabled) {
        // An emptied title keeps the old one.
        item->setText(0, record.title);
        return;
    }
    record.title = title;
    item->setData(0, Qt::UserRole, QVariant::fromValue(record));
    WriteToDocument();
}

void QBookmarksTree::SetDestinationToView(PDFBookmark record) {
    if (!TabDocument()->GetCPDFDocument() || selectedItems().isEmpty())
        return;
    GlobalSettings* settings = GlobalSettings::Instance();
    QMessageBox box(QMessageBox::Question, QLatin1String(Pardeel::kProductName),
                    tr("Are you sure you want to set the destination of the selected bookmark to the current location?"),
                    QMessageBox::Yes | QMessageBox::No, tab_);
    box.setObjectName(QStringLiteral("setBookmarkDestination"));
    auto* zoom = new QCheckBox(tr("Set current zoom"), &box);
    zoom->setChecked(GlobalSettings::GetSetCurrentZoom(settings));
    box.setCheckBox(zoom);
    if (box.exec() != QMessageBox::Yes)
        return;
    PDFBookmark changed = record;
    if (!CurrentViewBookmark(changed, zoom->isChecked()))
        return;
    UpdateSelected(changed);
    WriteToDocument();
    GlobalSettings::SetSetCurrentZoom(settings, zoom->isChecked());
}

void QBookmarksTree::WriteToDocument() {
    QPDFDocument* document = TabDocument();
    if (loading_ || !document || !document->GetCPDFDocument())
        return;
    SaveToDocument(document->GetCPDFDocument());
    document->SetModified(true);
    document->Model()->NoteChange(DocumentModel::BookmarksChanged);
}
