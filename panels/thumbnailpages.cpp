/*
 * Carries out the page commands of the thumbnail list on the tab's document and keeps the list's
 * records in step with it. The signals arrive through connections made in the constructor. An
 * operation that alters the page list changes the document first, repeats the change in the list
 * and ends in AfterPageChange, which renews both layouts, opens a page and tells the tab.
 * changingPages_ is raised while such an operation runs. Several dialogs are functions installed
 * from outside and shared by all instances.
 */
#include "panels/thumbnailpages.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "app/util/pagerange.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "model/decorationobjects.h"
#include "model/pageimport.h"
#include "model/pageoperations.h"
#include "panels/dialogdeletepages.h"
#include "panels/dlggotopage.h"
#include "panels/pagedragfile.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailform.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"

namespace {

constexpr int kThumbnailRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT;

bool GoToMovedPage() {
    return GlobalSettings::Instance()->Value(QStringLiteral("go_to_moved_page"), true).toBool();
}

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QLatin1String(Pardeel::kProductName), text);
}

// The static is built on first use, so a command can be installed before a panel exists; the
// reference lets setter and callers share one copy.
std::function<void()>& ReplacePagesCommand() {
    static std::function<void()> command;
    return command;
}

std::function<void(QTabPage*)>& PagePropertiesCommand() {
    static std::function<void(QTabPage*)> command;
    return command;
}

std::function<void(QTabPage*)>& PageDialogCommand(ThumbnailPages::PageDialog which) {
    // which indexes the array unchecked, so its values must stay within 0 to 3; a further dialog
    // needs a larger array.
    static std::function<void(QTabPage*)> commands[4];
    return commands[int(which)];
}

}  // namespace

ThumbnailPages::ThumbnailPages(QTabPage* tab, QObject* parent) : QObject(parent), tab_(tab) {
    // Created without a parent, but the form takes the area into its layout and the area holds the
    // list, so deleting form_ deletes all three.
    area_ = new ScrollArea(nullptr);
    list_ = new QThumbnailsList(nullptr, area_);
    form_ = new ThumbnailForm(list_, area_, nullptr);
    area_->setWidget(list_);
    area_->setWidgetResizable(true);
    connect(area_, &ScrollArea::setWidth, list_, &QThumbnailsList::Relayout);
    // The connection must be direct: the slot fills image and load through references, which a
    // queued call could not do.
    connect(list_, &QThumbnailsList::paintRequested, this, &ThumbnailPages::PaintRequested,
            Qt::DirectConnection);
    connect(list_, &QThumbnailsList::signalGotoPage, this, &ThumbnailPages::GoToPage);
    connect(list_, &QThumbnailsList::deletePages, this, &ThumbnailPages::DeletePages);
    connect(list_, &QThumbnailsList::movePagesByDragging, this, &ThumbnailPages::MovePagesByDragging);
    connect(list_, &QThumbnailsList::insertPagesByDragging, this, &ThumbnailPages::InsertPagesByDragging);
    connect(list_, &QThumbnailsList::replacePagesInCurDoc, this, &ThumbnailPages::ReplacePagesInCurDoc);
    connect(list_, &QThumbnailsList::replacePagesFromOtherDoc, this,
            &ThumbnailPages::ReplacePagesFromOtherDoc);
    connect(list_, &QThumbnailsList::checkIsNeedToCopy, this, &ThumbnailPages::CheckIsNeedToCopy);
    connect(list_, &QThumbnailsList::copyPages, this, [this] { CopyPages(false); });
    connect(list_, &QThumbnailsList::cutPages, this, [this] { CopyPages(true); });
    connect(list_, &QThumbnailsList::pastePages, this, &ThumbnailPages::PastePages);
    // The argument counts clockwise quarter turns: 3 of them, 270 degrees, equal one turn
    // counterclockwise.
    connect(list_, &QThumbnailsList::rotateClockwise, this, [this] { Rotate(1); });
    connect(list_, &QThumbnailsList::rotateCounterclockwise, this, [this] { Rotate(3); });
    connect(list_, &QThumbnailsList::rotate180, this, [this] { Rotate(2); });
    ConnectPageDialogs();
    connect(tab_, &QTabPage::interactionReset, list_, &QThumbnailsList::ResetKeyModifiers);
    list_->installEventFilter(this);
}

// A form not placed in any tabs goes with the panel.
ThumbnailPages::~ThumbnailPages() {
    if (form_ && !form_->parent())
        delete form_;
}

QPDFDocument* ThumbnailPages::Document() const {
    return tab_->Document();
}

bool ThumbnailPages::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_) {
        if (event->type() == QEvent::KeyPress)
            list_->HandleKey(static_cast<QKeyEvent*>(event));
        else if (event->type() == QEvent::KeyRelease)
            list_->ResetKeyModifiers();
    }
    // The base class returns false, so the list still receives the key event itself after it was
    // handled here.
    return QObject::eventFilter(watched, event);
}

bool ThumbnailPages::IsOutOfStep() const {
    return list_->Count() != Document()->PageCount() || list_->FilePath() != tab_->GetFilePath();
}

void ThumbnailPages::FollowCurrentPage() {
    list_->SetCurrentIndex(Document()->CurrentPage());
    area_->SyncScrollBars();
}

// Fits the longer side of the page to twice the asked size. For a page of 612 by 792 and size 100
// the zoom is 100 / 792 * 2, about 0.253, and RenderThumbnail makes a bitmap of 155 by 200 pixels
// from it. Without a page, or with a longer side of 0, the zoom is 1.
double ThumbnailPages::ThumbnailZoom(QPDFDocument* document, int index, double size) {
    CPDF_Page* page = document ? document->GetCPDFPage(index) : nullptr;
    if (!page || index < 0)
        return 1.0;
    FPDF_PAGE handle = reinterpret_cast<FPDF_PAGE>(page);
    const double longer = std::max(FPDF_GetPageWidth(handle), FPDF_GetPageHeight(handle));
    return longer > 0 ? size / longer * 2 : 1.0;
}

// Leaves image untouched when there is no page or the bitmap cannot be created. Each side is at
// least 1 pixel, so a very narrow page still gets a bitmap.
void ThumbnailPages::RenderThumbnail(QPDFDocument* document, QImage& image, int index, double size) {
    CPDF_Page* page = document ? document->GetCPDFPage(index) : nullptr;
    if (!page)
        return;
    FPDF_PAGE handle = reinterpret_cast<FPDF_PAGE>(page);
    const double zoom = ThumbnailZoom(document, index, size);
    const int width = std::max(1, int(std::lround(FPDF_GetPageWidth(handle) * zoom)));
    const int height = std::max(1, int(std::lround(FPDF_GetPageHeight(handle) * zoom)));
    CFX_DocLock lock(document->GetCPDFDocument());
    FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 0);
    if (!bitmap)
        return;
    // The bitmap is created without alpha, and a page draws no paper of its own, so white goes
    // down first.
    FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, handle, 0, 0, width, height, 0, kThumbnailRenderFlags);
    if (FPDF_FORMHANDLE form = document->GetFormHandle())
        FPDF_FFLDraw(form, bitmap, handle, 0, 0, width, height, 0, kThumbnailRenderFlags);
    const QImage wrapped(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), width, height,
                         FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32);
    // wrapped only borrows the bitmap's buffer. The conversion makes a copy with its own memory,
    // and so has to come before FPDFBitmap_Destroy.
    image = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FPDFBitmap_Destroy(bitmap);
}

void ThumbnailPages::PaintRequested(QImage& image, bool& load, int index, double size) {
    RenderThumbnail(Document(), image, index, size);
    load = true;
}

void ThumbnailPages::GoToPage(int index) {
    tab_->GoToPage(index);
}

// The shared last step after a change to the page list. current is the index to open in the new
// numbering; a value out of range opens nothing. The flag is lowered first, so whatever the
// signals set off already runs with it down.
void ThumbnailPages::AfterPageChange(int current) {
    changingPages_ = false;
    QPDFDocument* document = Document();
    document->RecalcLayout();
    list_->UpdateLayout(true);
    if (current >= 0 && current < document->PageCount()) {
        document->GoToPage(current, false);
        list_->SetCurrentIndex(current);
    }
    area_->SyncScrollBars();
    emit tab_->changePage();
    emit pageListChanged();
    emit tab_->changeDoc();
}

// Returns true only when pages were removed; an empty choice, a refusal and a declined full save
// leave document and list unchanged.
bool ThumbnailPages::DeletePageList(const QList<int>& pages) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    const PageListChangeScope scope(document);
    // The model's one check: every page chosen, or signatures the full save would break.
    const PageDeletionCheck check = CheckPageDeletion(document->GetCPDFDocument(), pages);
    const QList<int>& sorted = check.pages;
    if (check.verdict == PageDeletionCheck::Nothing)
        return false;
    if (check.verdict == PageDeletionCheck::Refused) {
        ShowMessage(tab_, check.reason);
        return false;
    }
    if (check.verdict == PageDeletionCheck::BreaksSignatures && !document->ConfirmFullSave(tab_))
        return false;
    // The open page moves up by the number of deleted pages before it. With index 5 open and 1, 3
    // and 7 deleted, below is 2 and index 3 is opened, which is the same page. If the open page
    // itself goes, the next remaining one takes its place, or the last page at the end.
    const int current = document->CurrentPage();
    int below = 0;
    for (int p : sorted)
        below += p < current ? 1 : 0;
    // Works from the back so that the indices still to come stay valid, which needs check.pages in
    // ascending order.
    for (int i = sorted.size() - 1; i >= 0; --i) {
        document->ReplacePages(sorted[i]);
        list_->RemoveThumbnail(sorted[i]);
    }
    AfterPageChange(std::clamp(current - below, 0, document->PageCount() - 1));
    return true;
}

void ThumbnailPages::DeletePages() {
    QPDFDocument* document = Document();
    if (document->PageCount() < 1)
        return;
    DialogDeletePages dialog(document->CurrentPage(), document->PageCount(), tab_);
    QList<int> selection;
    list_->SelectedPages(selection);
    dialog.SetPages(selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    dialog.GetPages(pages);
    DeletePageList(pages);
}

void ThumbnailPages::GoToPageDlg() {
    DlgGoToPage dialog(Document()->PageCount(), tab_);
    dialog.setFocus();
    connect(&dialog, &DlgGoToPage::goToPage, this, &ThumbnailPages::GoToPage);
    dialog.exec();
}

// The result gives the old index for each new position. Moved pages are sorted and freed of
// duplicates, and insertAt counts the unmoved pages ahead of the target. For 6 pages with 4 and 1
// moved after 2, rest is 0, 2, 3, 5 and insertAt is 2, so the order is 0, 2, 1, 4, 3, 5.
QList<int> ThumbnailPages::MovedOrder(int count, const QList<int>& pages, int pos, bool after) {
    QList<int> moved = pages;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    const int target = after ? pos + 1 : pos;
    QList<int> rest;
    int insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (moved.contains(i))
            continue;
        if (i < target)
            ++insertAt;
        rest.append(i);
    }
    QList<int> order = rest.mid(0, insertAt);
    order += moved;
    order += rest.mid(insertAt);
    return order;
}

QList<int> ThumbnailPages::MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after) {
    return PageOperations::MovedOrderInListOrder(count, pages, pos, after);
}

void ThumbnailPages::ApplyPageOrder(const QList<int>& order, int current, bool followCurrent) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    const int count = document->PageCount();
    // Beyond its length, order is taken to hold each old index exactly once.
    if (order.size() != count)
        return;
    const PageListChangeScope scope(document);
    // present tracks where each old page lies after the moves so far, so from is valid for both
    // document and list. For the order 2, 0, 1 the first move, from 2 to 0, already gives the
    // result and the later rounds move nothing.
    QList<int> present;
    for (int i = 0; i < count; ++i)
        present << i;
    for (int j = 0; j < count; ++j) {
        const int from = present.indexOf(order[j]);
        if (from != j) {
            document->MovePageList(from, j);
            list_->MovePageRecord(from, j);
            present.move(from, j);
        }
    }
    AfterPageChange(followCurrent ? order.indexOf(current) : current);
}

void ThumbnailPages::PagesInserted(int index, int count, int current) {
    for (int i = 0; i < count; ++i)
        list_->InsertThumbnail(index + i, true);
    // The inner max keeps the upper bound at 0 for an empty document, since std::clamp needs
    // bounds that are not reversed.
    AfterPageChange(std::clamp(current, 0, std::max(0, Document()->PageCount() - 1)));
}

void ThumbnailPages::PagesChanged(int current) {
    list_->InvalidateAll();
    AfterPageChange(std::clamp(current, 0, std::max(0, Document()->PageCount() - 1)));
}

// Adjusts the list at its end until the counts agree, without knowing which pages came or went.
// InvalidateAll is therefore needed, as any record may now stand for another page.
void ThumbnailPages::PageListRestored() {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    while (list_->Count() > document->PageCount())
        list_->RemoveThumbnail(list_->Count() - 1);
    while (list_->Count() < document->PageCount())
        list_->InsertThumbnail(list_->Count(), false);
    list_->InvalidateAll();
    AfterPageChange(std::clamp(document->CurrentPage(), 0, std::max(0, document->PageCount() - 1)));
}

void ThumbnailPages::MovePagesByDragging(QList<int> pages, int pos, bool moveAfterPage) {
    QPDFDocument* document = Document();
    const int count = document->PageCount();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](int p) { return p < 0 || p >= count; }),
                pages.end());
    if (pages.isEmpty() || pos < 0 || pos >= count)
        return;
    const int current = document->CurrentPage();
    ApplyPageOrder(MovedOrder(count, pages, pos, moveAfterPage), current, GoToMovedPage());
}

// Adds the pages to document and list and returns how many came in, 0 for an unusable range or a
// file that could not be inserted. It does not call AfterPageChange; a caller that gets a positive
// number has to.
int ThumbnailPages::InsertFromFile(const QString& fileName, const QString& range, int pos) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    bool ok = false;
    const QList<int> numbers = ParsePageRange(range, &ok);
    if (!ok || numbers.isEmpty())
        return 0;
    const int before = document->PageCount();
    QString text = range;
    CPDF_Document* source = document->InsertPages(fileName, QString(), text, pos, numbers.size(), false);
    if (!source) {
        ShowMessage(tab_, tr("The pages could not be inserted from \"%1\".").arg(fileName));
        return 0;
    }
    CloseImportSource(source);
    const int added = document->PageCount() - before;
    for (int i = 0; i < added; ++i)
        list_->InsertThumbnail(pos + i, false);
    return added;
}

void ThumbnailPages::InsertPagesByDragging(QString fileName, QString pages, int pos, int dragOffset) {
    const int current = Document()->CurrentPage();
    const int added = InsertFromFile(fileName, pages, pos);
    if (added <= 0)
        return;
    // The open page moves down when pages land at or before it: with index 4 open, three pages
    // inserted at 2 make it 7.
    const int after = current >= pos ? current + added : current;
    AfterPageChange(GoToMovedPage() ? pos + std::max(0, dragOffset) : after);
}

void ThumbnailPages::ReplacePagesInCurDoc(int pageToReplace, QList<int> newPages) {
    const QScopedValueRollback<bool> guard(changingPages_, true);
    QPDFDocument* document = Document();
    if (pageToReplace < 0 || pageToReplace >= document->PageCount() || newPages.contains(pageToReplace))
        return;
    const PageListChangeScope scope(document);
    const int current = document->CurrentPage();
    // Worked out here as well, to find where the old page ends up. With 6 pages and index 1
    // replacing 3, the order is 0, 2, 3, 1, 4, 5: the old page sits at 2 and is removed there, and
    // its replacement moves up into that place.
    const QList<int> order = MovedOrder(document->PageCount(), newPages, pageToReplace, true);
    // This call ends in AfterPageChange, which clears changingPages_; the guard in ApplyPageOrder
    // then puts it back to true for the removal below. It can also change the current page, hence
    // current is read beforehand.
    MovePagesByDragging(newPages, pageToReplace, true);
    const int replaced = order.indexOf(pageToReplace);
    document->ReplacePages(replaced);
    list_->RemoveThumbnail(replaced);
    int now = order.indexOf(current);
    if (now > replaced)
        --now;
    AfterPageChange(std::clamp(now, 0, document->PageCount() - 1));
}

void ThumbnailPages::ReplacePagesFromOtherDoc(int pageToReplace,
                                              QString fileName,
                                              QString newPagesStr,
                                              int dragOffset) {
    QPDFDocument* document = Document();
    if (pageToReplace < 0 || pageToReplace >= document->PageCount())
        return;
    const PageListChangeScope scope(document);
    // Inserted first, so a file that does not open leaves the page in place.
    const int added = InsertFromFile(fileName, newPagesStr, pageToReplace + 1);
    if (added <= 0)
        return;
    // The guard in InsertFromFile has restored the flag, so it is raised again for the removal;
    // AfterPageChange lowers it.
    changingPages_ = true;
    // The new pages went in right behind the old one, so its removal brings the first of them to
    // pageToReplace.
    document->ReplacePages(pageToReplace);
    list_->RemoveThumbnail(pageToReplace);
    AfterPageChange(GoToMovedPage() ? pageToReplace + std::max(0, dragOffset) : pageToReplace);
}

void ThumbnailPages::CheckIsNeedToCopy(bool copy) {
    if (!copy)
        return;
    // The selection is taken now; the copy runs on the page-copy pool.
    QList<int> pages;
    list_->SelectedPages(pages);
    if (pages.isEmpty()) {
        const QString path = PageDragFilePath();
        if (!path.isEmpty())
            QFile::remove(path);
        return;
    }
    StartPageDragCopy(Document(), pages);
    list_->SetCopyRequested(false);
}

void ThumbnailPages::CopyPages(bool cut) {
    QList<int> pages;
    list_->SelectedPages(pages);
    if (pages.isEmpty())
        return;
    if (!WritePageFile(Document(), pages)) {
        ShowMessage(tab_, tr("The pages could not be copied."));
        return;
    }
    // Deletes only after the file is written, so a failed copy loses no page; if the deletion is
    // refused, the copy remains.
    if (cut)
        DeletePageList(pages);
}

void ThumbnailPages::PastePages(int pastePos) {
    const QString file = PageDragFilePath();
    const int count = file.isEmpty() || !QFileInfo(file).isFile() ? 0 : GetFilePageCount(file);
    if (count <= 0) {
        ShowMessage(tab_, tr("There are no copied pages to paste."));
        return;
    }
    QPDFDocument* document = Document();
    const int pos = std::clamp(pastePos, 0, document->PageCount());
    const int current = document->CurrentPage();
    const int added = InsertFromFile(file, QStringLiteral("1-") + QString::number(count), pos);
    if (added > 0)
        AfterPageChange(current >= pos ? current + added : current);
}

// A quarter turn swaps a page's width and height, so layout and pictures are renewed. The number
// and order of pages stay, so pageListChanged is not emitted.
void ThumbnailPages::Rotate(int quarterTurns) {
    QList<int> pages;
    list_->SelectedPages(pages);
    tab_->RotatePageList(pages, quarterTurns);
    Document()->RecalcLayout();
    list_->UpdateLayout(false);
    list_->InvalidateAll();
    emit tab_->changePage();
    emit tab_->changeDoc();
}

void ThumbnailPages::SetReplacePagesCommand(std::function<void()> command) {
    ReplacePagesCommand() = std::move(command);
}

void ThumbnailPages::SetPagePropertiesCommand(std::function<void(QTabPage* tab)> command) {
    PagePropertiesCommand() = std::move(command);
}

void ThumbnailPages::SetPageDialogCommand(PageDialog which, std::function<void(QTabPage*)> command) {
    PageDialogCommand(which) = std::move(command);
}

void ThumbnailPages::ConnectPageDialogs() {
    // Dialogs that later parts of the program bring say what they wait for; the rest act.
    auto waiting = [this](const QString& command, LaterPart part) {
        return [this, command, part] { ShowNotAvailableYet(list_, command, part); };
    };
    // The page organisation's dialogs, or what they wait for while none is installed.
    auto pageDialog = [this](PageDialog which, const QString& command) {
        // The command is looked up when the signal arrives, so one installed after the panel was
        // built still takes effect.
        return [this, which, command] {
            if (PageDialogCommand(which))
                PageDialogCommand(which)(tab_);
            else
                ShowNotAvailableYet(list_, command, LaterPart::Pages);
        };
    };
    connect(form_, &ThumbnailForm::signalInsertBlankPages, this,
            pageDialog(PageDialog::InsertBlankPages, UiText::InsertBlankPages()));
    connect(form_, &ThumbnailForm::signalRotatePages, this,
            pageDialog(PageDialog::RotatePages, UiText::RotatePages()));
    connect(list_, &QThumbnailsList::insertPages, this,
            pageDialog(PageDialog::InsertPages, UiText::InsertPages()));
    connect(list_, &QThumbnailsList::extractPages, this,
            pageDialog(PageDialog::ExtractPages, UiText::ExtractPages()));
    connect(list_, &QThumbnailsList::showPageProperties, this, [this, waiting] {
        if (PagePropertiesCommand())
            PagePropertiesCommand()(tab_);
        else
            waiting(UiText::PageProperties(), LaterPart::Forms)();
    });
    // The window's print command takes the pages selected here.
    connect(list_, &QThumbnailsList::printPages, this, [this] {
        // The window is looked up at the time of the request; a list outside a MainWindow prints
        // nothing.
        if (auto* window = qobject_cast<MainWindow*>(list_->window()))
            ActionRegistry::Action(window, WindowAction::actionPrint)->trigger();
    });
    connect(list_, &QThumbnailsList::openReplacePagesPreview, this, [] {
        if (ReplacePagesCommand())
            ReplacePagesCommand()();
    });
}
