/*
 * Carries out the page commands of a document tab: inserting, rotating, moving, cropping and
 * resizing pages, extracting and exporting them, combining files, and pasting or deleting over
 * several pages. A command typically checks the tab with Usable, runs a dialog, and hands the
 * answers to a function that does the work without asking. Edits go through QPDFDocument, then the
 * document panels are told, or the layout is recalculated where a tab has none, and the tab's
 * signals announce the change. Page indexes are 0-based inside, while typed targets are 1-based.
 * Install connects the commands to the window.
 */
#include "pages/pageorganisation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

#include "app/util/pagerange.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "model/fileappender.h"
#include "model/outlinetransfer.h"
#include "model/pageimport.h"
#include "model/pageoperations.h"
#include "pages/combine/combinefilesdlg.h"
#include "pages/exportbasedialog.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "pages/page_dialogs/exportpagedialogs.h"
#include "pages/page_dialogs/newpagedialog.h"
#include "pages/page_dialogs/pagelayoutdialog.h"
#include "pages/page_dialogs/pastedialogs.h"
#include "pages/page_dialogs/rotatemovedialogs.h"
#include "pages/page_dialogs/saveimagedialog.h"
#include "panels/documentpanels.h"
#include "panels/pagerangewidget.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailpages.h"
#include "platform/system/openfiles.h"
#include "platform/system/tempfolder.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace PageOrganisation {

namespace {

constexpr int kCropTool = 19;
// Every kind of page object but containers and comments.
constexpr int kDeleteAcrossKinds = 16127;

// The pages selected in the thumbnails; empty for a tab without panels. Callers then keep the
// dialog's own starting range.
QList<int> Selection(QTabPage* tab) {
    QList<int> pages;
    if (DocumentPanels* panels = DocumentPanels::ForTab(tab))
        panels->Thumbnails()->SelectedPages(pages);
    return pages;
}

// Shows the result of a page edit. With panels, PagesChanged takes over; without them only the
// document's layout has to be renewed.
void Refresh(QTabPage* tab, int current) {
    if (DocumentPanels* panels = DocumentPanels::ForTab(tab))
        panels->Pages()->PagesChanged(current);
    else
        tab->Document()->RecalcLayout();
    emit tab->changePage();
}

// The entry test of the commands. The order matters, since each part relies on the one before it
// being non-null.
bool Usable(QTabPage* tab) {
    return tab && tab->Document() && tab->Document()->GetCPDFDocument();
}

QString BaseName(QTabPage* tab) {
    return QFileInfo(tab->GetFilePath()).completeBaseName();
}

// Holds the one combine dialog of the program. It is returned by reference so that CombineFiles
// can replace it, and the QPointer turns null by itself when the dialog is destroyed.
QPointer<CombineFilesDlg>& WindowCombineDialog() {
    static QPointer<CombineFilesDlg> dialog;
    return dialog;
}

}  // namespace

// ---- blank pages and new documents ---------------------------------------------------------------

int InsertIndex(int position, int current, int count) {
    // Turns a position choice into the index at which new pages go, with current 0-based. For
    // current 4 of 10 pages, 1 (before) gives 4, 2 (after) gives 5, 3 (start) gives 0 and anything
    // else gives the end, 10. An empty document takes pages only at 0.
    if (count <= 0)
        return 0;
    switch (position) {
        case 1:
            return std::clamp(current, 0, count);
        case 2:
            return std::clamp(current + 1, 0, count);
        case 3:
            return 0;
        default:
            return count;
    }
}

// Inserts count equal blank pages in front of index. The caller supplies a valid index, normally
// from InsertIndex.
void InsertBlankPageRun(QTabPage* tab, int index, int count, float width, float height, const CFX_FloatRect& box) {
    QPDFDocument* document = tab->Document();
    const int current = document->CurrentPage();
    int w = 0, h = 0;
    CFX_FloatRect content;
    PageOperations::BlankPageGeometry(width, height, box, &w, &h, &content);
    {
        // The block ends the scope before the panels hear of the new pages. Inserting at the same
        // index each time is fine because the pages are identical.
        const PageListChangeScope scope(document);
        for (int i = 0; i < count; ++i)
            document->InsertBlankPage(w, h, content, index);
    }
    document->SetModified(true);
    // Keeps the same page in view: with page 4 shown, 3 pages inserted at index 2 move it to 7,
    // while a shown page 1 stays at 1.
    const int now = current >= index ? current + count : current;
    if (DocumentPanels* panels = DocumentPanels::ForTab(tab))
        panels->Pages()->PagesInserted(index, count, now);
    else
        document->RecalcLayout();
    emit tab->changeDoc();
}

void InsertBlankPages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    NewPageDialog dialog(tab);
    dialog.setWindowTitle(UiText::InsertBlankPages());
    if (dialog.exec() != QDialog::Accepted)
        return;
    int position = 0;
    float width = 0, height = 0;
    CFX_FloatRect box;
    int count = 0;
    dialog.GetInsertOptions(position, width, height, box, count);
    QPDFDocument* document = tab->Document();
    // At least one page is inserted, even if the dialog reports a count of 0.
    InsertBlankPageRun(tab, InsertIndex(position, document->CurrentPage(), document->PageCount()), std::max(1, count),
                       width, height, box);
}

void NewBlankDocument(MainWindow* window) {
    NewPageDialog dialog(window);
    dialog.setWindowTitle(QObject::tr("Create a new blank PDF"));
    // A new document has no existing pages, so a position relative to one makes no sense.
    dialog.HidePosition();
    if (dialog.exec() != QDialog::Accepted)
        return;
    float width = 0, height = 0;
    CFX_FloatRect box;
    int count = 0;
    dialog.GetPageSize(width, height, count, box);
    // A result other than 0 means failure, which is reported here; the new tab is DocTab's work.
    if (window->DocTab()->NewDocument(std::max(1, count), width, height, box) != 0)
        PageDialogMessages::Show(window, QObject::tr("The new document could not be made."));
}

// ---- rotating, moving, page boxes ----------------------------------------------------------------

void RotatePageList(QTabPage* tab, const QList<int>& pages, int quarterTurns) {
    QPDFDocument* document = tab->Document();
    // Read before the rotation, so that Refresh returns to the page shown until then.
    const int current = document->CurrentPage();
    tab->RotatePageList(pages, quarterTurns);
    document->SetModified(true);
    Refresh(tab, current);
}

void RotatePages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    const int current = document->CurrentPage();
    RotatePagesDlg dialog(current, document->PageCount(), tab);
    const QList<int> selection = Selection(tab);
    if (!selection.isEmpty())
        dialog.SetPages(selection);
    if (dialog.exec() == QDialog::Accepted) {
        QList<int> pages = dialog.GetPages();
        // An empty answer means the current page.
        if (pages.isEmpty())
            pages = {current};
        // The direction 0, 1 or 2 becomes 1, 2 or 3 clockwise quarter turns, so a counterclockwise
        // turn is done as 3 clockwise ones.
        RotatePageList(tab, pages, dialog.GetDirection() + 1);
    }
    // Runs after Cancel as well, so the view ends on the page it started from either way.
    document->GoToPage(current, false);
}

// Reorders the pages and returns whether it did. page is the 1-based target and after tells on
// which side of it the pages go; an empty list means the current page.
bool MovePageList(QTabPage* tab, const QList<int>& pages, int page, bool after) {
    QPDFDocument* document = tab->Document();
    const int count = document->PageCount();
    const int current = document->CurrentPage();
    // Turns the 1-based target into an index: 3 becomes 2, and 0 is held at 0. The result is an
    // order for the whole document.
    const QList<int> order = ThumbnailPages::MovedOrderInListOrder(
        count, pages.isEmpty() ? QList<int>{current} : pages, std::max(0, page - 1), after);
    if (order.isEmpty())
        return false;
    // The new order is applied through the panels, so a tab without them reports false and its
    // document stays unmodified.
    DocumentPanels* panels = DocumentPanels::ForTab(tab);
    if (!panels)
        return false;
    panels->Pages()->ApplyPageOrder(order, current, true);
    document->SetModified(true);
    emit tab->changeShapes();
    return true;
}

void MovePages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    MovePagesDialog dialog(document->CurrentPage(), document->PageCount(), tab);
    const QList<int> selection = Selection(tab);
    // A thumbnail selection replaces the page range the dialog starts with.
    if (!selection.isEmpty())
        dialog.SetPages(selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    int page = 1;
    bool after = true;
    dialog.GetTarget(pages, page, after);
    MovePageList(tab, pages, page, after);
}

void ApplyPageBoxes(QTabPage* tab, const QList<int>& pages, const CFX_FloatRect& pageBox,
                    const CFX_FloatRect& contentBox, bool scaleContents, bool keepAspect) {
    QPDFDocument* document = tab->Document();
    // A fit to the page or its width would follow the new boxes (a small crop shows at twice the
    // size and more): the view keeps the zoom and the page it showed.
    const double zoom = document->GetZoom();
    const int current = document->CurrentPage();
    // Page numbers outside the document are skipped, and the remaining pages are still done.
    for (int page : pages) {
        if (page < 0 || page >= document->PageCount())
            continue;
        // Scaling moves the page's objects, which only a page view holds: its view is made before
        // the boxes change, so that undo gives the old boxes back with the objects.
        if (scaleContents)
            document->LoadPageShapes(page);
        CFX_FloatRect oldPage, oldContent;
        // The old box must be read before SetPageBoxes replaces it: its size gives the scale and
        // its corner the fixed point.
        document->GetPageBoxes(oldPage, oldContent, page);
        document->SetPageBoxes(pageBox, contentBox, page);
        const double oldWidth = oldPage.right - oldPage.left, oldHeight = oldPage.top - oldPage.bottom;
        // Besides pages that aren't to be scaled, this skips an old box without width or height,
        // which would make the divisions below fail.
        if (!scaleContents || oldWidth <= 0 || oldHeight <= 0)
            continue;
        // From 600 by 800 to 300 by 600 the factors are 0.5 and 0.75. With the aspect kept, both
        // become 0.5, the smaller one, so the content fits in both directions.
        double sx = (pageBox.right - pageBox.left) / oldWidth;
        double sy = (pageBox.top - pageBox.bottom) / oldHeight;
        if (keepAspect)
            sx = sy = std::min(sx, sy);
        // The old lower left corner is passed as the origin of the scaling.
        document->ScalePageContent(page, sx, sy, QPointF(oldPage.left, oldPage.bottom));
    }
    document->SetModified(true);
    Refresh(tab, current);
    // GetZoom returns a factor and SetZoom takes a percentage, so 1.5 is restored as 150. This
    // comes after Refresh, since the new layout is what can change the zoom.
    if (document->GetZoom() != zoom)
        tab->SetZoom(zoom * 100);
    if (document->CurrentPage() != current)
        document->GoToPage(current, false);
}

// Shows the page box dialog with a preview of the current page and applies the answer. cropRect
// may be null; the menu command passes none, while the tab area's request brings a rectangle.
void PageLayout(QTabPage* tab, const CFX_FloatRect* cropRect) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    const int current = document->CurrentPage();
    PageLayoutDialog dialog(Selection(tab), tab, document->PageCount(), current);
    CFX_FloatRect pageBox, contentBox;
    document->GetPageBoxes(pageBox, contentBox, current);
    // A rectangle of four zeros counts as no crop and leaves the page's own content box in place.
    if (cropRect && (cropRect->left != 0 || cropRect->right != 0 || cropRect->bottom != 0 || cropRect->top != 0))
        contentBox = *cropRect;
    dialog.SetPageBoxes(pageBox, contentBox, document->PageCount(), document->GetPageRotation(current));
    QImage preview;
    const double longer = std::max(document->PageWidth(current), document->PageHeight(current));
    // Makes the longer side 450 pixels at 96 dpi and more on denser screens, such as 675 at 144
    // dpi. A page of 612 by 792 points at 96 dpi gets a zoom of about 0.568 and a width of 347. A
    // page without size uses 1.0 to avoid dividing by zero.
    const double zoom = longer > 0 ? 450.0 * std::max(1.0, tab->logicalDpiX() / 96.0) / longer : 1.0;
    // At least one pixel each way, because a QImage with a zero side is null and can't be painted
    // on.
    preview = QImage(std::max(1, int(document->PageWidth(current) * zoom)),
                     std::max(1, int(document->PageHeight(current) * zoom)), QImage::Format_ARGB32);
    preview.fill(Qt::white);
    {
        // The block ends the painter before the image is handed to the dialog.
        QPainter painter(&preview);
        document->PaintPage(&painter, preview.rect(), zoom, current, false, true, 0);
    }
    dialog.SetPreviewImage(preview);
    if (dialog.exec() != QDialog::Accepted) {
        document->RepaintAllPages();
        return;
    }
    CFX_FloatRect newPage, newContent;
    dialog.GetPageBoxes(newPage, newContent);
    ApplyPageBoxes(tab, dialog.GetPages(), newPage, newContent, dialog.IsScaleContents(),
                   dialog.IsMaintainAspectRatio());
}

void CropPages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    // Only switches the tool; no page changes here. The boxes change later, through PageLayout.
    tab->Document()->SetTool(kCropTool);
    tab->ResetInteractionState();
}

void OrganizePages(QTabPage* tab) {
    // Usable is tested first because ForTab should get only a tab with a document; otherwise the
    // pointer is null and nothing happens.
    if (DocumentPanels* panels = Usable(tab) ? DocumentPanels::ForTab(tab) : nullptr)
        panels->OrganizePages();
}

// ---- extracting pages --------------------------------------------------------------------------

bool WriteExtractedPages(QPDFDocument* document, const ExtractRequest& request, QStringList* written,
                         QString* failed) {
    // A missing document or model gives false and leaves failed as it was, which is why
    // ExtractPages falls back to the requested path in its message.
    return document && document->Model() &&
           PageExtraction::WriteExtractedPages(*document->Model(), request, written, failed);
}

// Extracts and, if asked, deletes the pages afterwards. A failed write returns before the
// deletion, so the document keeps its pages.
bool RunExtract(QTabPage* tab, const ExtractRequest& request, QString* failed) {
    if (!WriteExtractedPages(tab->Document(), request, nullptr, failed))
        return false;
    // Pages go only once every file is written.
    if (request.deleteAfter)
        if (DocumentPanels* panels = DocumentPanels::ForTab(tab))
            panels->Pages()->DeletePageList(request.pages);
    return true;
}

void ExtractPages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    // The document's base name serves for the proposed file, and the thumbnail selection, if there
    // is one, replaces the starting range.
    ExportPageDialog dialog(document->CurrentPage(), BaseName(tab), document->PageCount(), tab);
    const QList<int> selection = Selection(tab);
    if (!selection.isEmpty())
        dialog.PageRange()->SetPages(&selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ExtractRequest request;
    request.range = dialog.GetFileAndPages(request.path, request.pages);
    request.filePerPage = dialog.IsFilePerPage();
    request.exportBookmarks = dialog.IsExportBookmarks();
    request.deleteAfter = dialog.IsDeleteAfterExtracting();
    request.namedBookmark = dialog.IsCreateBookmarkWithName();
    // Override cursors stack, so this call needs its restore below, and before the message box so
    // that the box doesn't show a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failed;
    const bool ok = RunExtract(tab, request, &failed);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Names the file that failed or, when none was reported, the requested one. A refusal text
        // from OpenFiles takes precedence over the general message.
        const QString target = failed.isEmpty() ? request.path : failed;
        const QString refusal = OpenFiles::RefusalText(target);
        PageDialogMessages::Show(tab, refusal.isEmpty() ? ExportBaseDialog::CantSaveText(target) : refusal);
    }
}

// ---- inserting files ---------------------------------------------------------------------------

QStringList InsertFiles(QTabPage* tab, int kind, const QList<QPair<QString, QString>>& files, bool importBookmarks,
                        bool bookmarkPerFile, int afterPage) {
    // Inserts the files one after another and returns the paths that added no page, so that one
    // bad file doesn't stop the others. kind is 0 before the current page, 1 after it, 2 at the
    // start, 3 at the end and 4 after the typed page.
    QPDFDocument* document = tab->Document();
    DocumentPanels* panels = DocumentPanels::ForTab(tab);
    QStringList empty;
    int index = 0;
    if (kind == 4) {
        // After a typed page: placed as "after the current page" would be for that page.
        index = std::clamp(afterPage, 0, document->PageCount());
        kind = 1;
    } else {
        // InsertIndex counts its positions from 1 and kind counts from 0.
        index = InsertIndex(kind + 1, document->CurrentPage(), document->PageCount());
    }
    const int current = document->CurrentPage();
    // Stays open until the function returns, so it spans all files as well as the outline and
    // panel updates at the end.
    const PageListChangeScope scope(document);
    int insertedBefore = 0;
    QTreeWidgetItem* anchor = panels ? panels->BookmarkAnchorForInsert(index, kind) : nullptr;
    for (const auto& file : files) {
        const QString& path = file.first;
        // Success is measured by how much the page count grows, which works alike for images, PDF
        // files and converted TIFF files.
        const int before = document->PageCount();
        const int at = index;
        QString range = file.second;
        const int count = ParsePageRange(range).size();
        QString pdf = path;
        std::unique_ptr<QTemporaryFile> converted;
        const int kindOfFile = FileAppender::InputKind(path);
        // A TIFF is first converted to a temporary PDF and then takes the same path as one. The
        // unique_ptr removes that file when this turn of the loop ends, after the import source
        // has been closed.
        if (kindOfFile == 1) {
            converted = std::make_unique<QTemporaryFile>(PrivateTempFolder() + QStringLiteral("/insert-XXXXXX.pdf"));
            // Without a private temporary folder the file is reported as failed instead of being
            // converted elsewhere.
            if (PrivateTempFolder().isEmpty() || !converted->open()) {
                empty << path;
                continue;
            }
            // Closing keeps the file and its name, so the converter can write to it by path.
            converted->close();
            pdf = converted->fileName();
            if (!FileAppender::ConvertTiff(path, pdf)) {
                empty << path;
                continue;
            }
        }
        // An image becomes one page and its range is ignored. For the other kinds, an empty range
        // inserts nothing and the path ends up in the returned list.
        if (kindOfFile == 2) {
            document->InsertImageAsPage(path, QRect(), at);
        } else if (count > 0) {
            // Bookmarks are taken over only from files of kind 0, so not from a converted TIFF,
            // and only where panels exist to receive them.
            const bool bookmarks = importBookmarks && kindOfFile == 0 && panels;
            CPDF_Document* source = document->InsertPages(pdf, QString(), range, at, count, bookmarks);
            if (source) {
                if (bookmarks && document->PageCount() > before) {
                    // The outline has to be copied while source is still open; CloseImportSource
                    // below ends its use.
                    OutlineTransfer transfer(ParsePageRange(range));
                    panels->Bookmarks()->AppendOutline(source, &transfer, anchor);
                    RemovePageObjNumMarks(document->GetCPDFDocument());
                }
                CloseImportSource(source);
            }
        }
        const int added = document->PageCount() - before;
        if (added <= 0) {
            empty << path;
            continue;
        }
        // One thumbnail for each page actually added, at the index where that page now stands.
        if (panels)
            for (int i = 0; i < added; ++i)
                panels->Thumbnails()->InsertThumbnail(at + i, true);
        // The anchor moves on with each file, so the bookmarks of the next file follow those of
        // this one. Without a bookmark for the file itself, the anchor is looked up again from the
        // last page added.
        if (bookmarkPerFile && panels && kindOfFile != 1) {
            anchor = panels->Bookmarks()->AddPageBookmark(at, QFileInfo(path).baseName(), anchor,
                                                          document->GetCPDFDocument());
        } else if (importBookmarks && panels && panels->Bookmarks()->topLevelItemCount() > 0) {
            anchor = panels->BookmarkAnchorForInsert(at + added - 1, 1);
        }
        if (at <= current)
            insertedBefore += added;
        // The next file goes behind this one, which keeps the order of the list. With index 3 and
        // 2 pages added, it starts at 5. Files that failed leave the index alone.
        index += added;
    }
    document->SetModified(true);
    if (panels) {
        // The tree now holds the new bookmarks; this carries them into the document.
        panels->WriteOutline();
        panels->Pages()->PagesChanged(current + insertedBefore);
    }
    emit tab->changeDoc();
    return empty;
}

void InsertPagesFromFiles(QTabPage* tab) {
    if (!Usable(tab))
        return;
    CombineFilesDlg dialog(tab, false, true, false);
    dialog.SetPageCount(tab->Document()->PageCount());
    if (dialog.exec() == QDialog::Accepted) {
        bool newDocument = false, importBookmarks = false;
        const int kind = dialog.GetInsertPosition(newDocument, importBookmarks);
        QList<QPair<QString, QString>> files;
        // The rows are read into a plain list because InsertFiles works without the dialog, and
        // CombineFiles uses it too.
        for (int row = 0; row < dialog.GetFileCount(); ++row) {
            QString range;
            const QString path = dialog.GetFileAt(row, range);
            files.append({path, range});
        }
        const QStringList empty =
            InsertFiles(tab, kind, files, importBookmarks, dialog.IsBookmarkPerDocument(), dialog.GetAfterPage());
        if (!empty.isEmpty())
            PageDialogMessages::Show(tab, QObject::tr("These files added no pages:") + QLatin1Char('\n') +
                                              empty.join(QLatin1Char('\n')));
    }
    // Sent after Cancel as well.
    emit tab->changePage();
}

// ---- combining files into a new document --------------------------------------------------------

bool IsCombineDialogOpen(MainWindow*) {
    // The null test comes first because a destroyed dialog leaves a null QPointer. A hidden dialog
    // doesn't count as open.
    return !WindowCombineDialog().isNull() && WindowCombineDialog()->isVisible();
}

// Opens the combine dialog, or adds the files to the one already showing. The dialog doesn't
// block, so its answer is handled in the finished connection.
void CombineFiles(MainWindow* window, const QStringList& files) {
    QPointer<CombineFilesDlg>& dialog = WindowCombineDialog();
    if (dialog && dialog->isVisible()) {
        dialog->AddPaths(files);
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // Removes a dialog that is closed but not yet deleted; deleting null is harmless, and the
    // QPointer is null afterwards.
    delete dialog.data();
    // Without an open tab there is no document to insert into, and the dialog is told so.
    const bool noDocument = window->DocTab()->CurrentPage() == nullptr;
    dialog = new CombineFilesDlg(window, noDocument, false, false);
    if (QTabPage* tab = window->DocTab()->CurrentPage(); tab && tab->Document())
        dialog->SetPageCount(tab->Document()->PageCount());
    // The finished handler still reads the dialog's answers, so closing must not delete it; the
    // handler calls deleteLater when done.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The handler keeps this pointer of its own, since the shared one may point to a newer dialog
    // by the time it runs.
    CombineFilesDlg* shown = dialog.data();
    QObject::connect(shown, &QDialog::finished, window, [window, shown](int result) {
        if (result == QDialog::Accepted) {
            bool newDocument = true, importBookmarks = false;
            const int kind = shown->GetInsertPosition(newDocument, importBookmarks);
            // For a new document the handler opens the output path. Otherwise the files go into
            // the tab that is current when the dialog closes, which may differ from the one at
            // opening.
            if (newDocument) {
                window->OpenFileAtPage(shown->GetOutputPath(), 0);
            } else if (QTabPage* tab = window->DocTab()->CurrentPage()) {
                QList<QPair<QString, QString>> list;
                for (int row = 0; row < shown->GetFileCount(); ++row) {
                    QString range;
                    const QString path = shown->GetFileAt(row, range);
                    list.append({path, range});
                }
                InsertFiles(tab, kind, list, importBookmarks, shown->IsBookmarkPerDocument(), shown->GetAfterPage());
            }
        }
        shown->deleteLater();
    });
    dialog->open();
    // Files passed by the caller go in once the dialog is open, by the same AddPaths call as for a
    // visible one.
    if (!files.isEmpty())
        dialog->AddPaths(files);
}

// ---- exports -----------------------------------------------------------------------------------

void ExportToImages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    SaveImageDialog dialog(document->PageCount(), tab->window());
    // Width, height and settings go in this order: setting the height calculates both pixel sizes,
    // and LoadSettings shows them again with the stored resolution.
    dialog.SetPageWidth(document->PageWidth(document->CurrentPage()));
    dialog.SetPageHeight(document->PageHeight(document->CurrentPage()));
    // A document without a file name is offered as "untitled".
    dialog.LoadSettings(BaseName(tab).isEmpty() ? QObject::tr("untitled") : BaseName(tab));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    dialog.GetPages(pages);
    const QString base = dialog.GetBaseFileName();
    // Only whole dpi are used: 299.9 becomes 299.
    const double dpi = std::trunc(dialog.dpi);
    const bool annotations = dialog.IsExportAnnotations();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the closed dialog disappear and the wait cursor show before the export blocks the event
    // loop.
    QCoreApplication::processEvents();
    // The format and its options aren't passed; pb_ok has stored them in the settings.
    document->ExportToImages(pages, base, dpi, annotations);
    QApplication::restoreOverrideCursor();
}

// Binds the document's page text to the general form below, which does the writing for both the
// dialog and the export table.
bool WritePageTexts(QPDFDocument* document, const QString& path, const QList<int>& pages, bool singleFile,
                    QString* failed) {
    return WritePageTexts([document](int page) { return document->GetPageText(page); }, path, pages, singleFile,
                          failed);
}

// Writes the texts as UTF-8, replacing existing files. In one file the texts follow each other
// without a separator; otherwise each page gets its own file. pageText must be callable for each
// listed page.
bool WritePageTexts(const std::function<QString(int)>& pageText, const QString& path, const QList<int>& pages,
                    bool singleFile, QString* failed) {
    auto write = [&](const QString& file, const QString& text) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            // failed keeps the first file that couldn't be opened, so the caller should pass an
            // empty string. It may also be null.
            if (failed && failed->isEmpty())
                *failed = file;
            return false;
        }
        out.write(text.toUtf8());
        return true;
    };
    bool ok = true;
    if (singleFile) {
        QString text;
        for (int page : pages)
            text += pageText(page);
        ok = write(path, text);
    } else {
        const QStringList files = ExportTextDialog::PerPageFiles(path, pages);
        // files and pages are matched by index. write stands before ok in the condition, so a
        // failure doesn't keep the later pages from being written.
        for (int i = 0; i < pages.size(); ++i)
            ok = write(files[i], pageText(pages[i])) && ok;
    }
    return ok;
}

void ExportToText(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    ExportTextDialog dialog(document->CurrentPage(), document->PageCount(), BaseName(tab), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString path;
    QList<int> pages;
    dialog.GetFileAndPages(path, pages);
    QString failed;
    if (!WritePageTexts(document, path, pages, dialog.IsSingleFile(), &failed))
        PageDialogMessages::Show(tab, ExportBaseDialog::CantSaveText(failed));
}

// ---- repeating an edit over pages ---------------------------------------------------------------

void PasteToMultiplePages(MainWindow* window) {
    QTabPage* tab = window->DocTab()->CurrentPage();
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    const QClipboard* clipboard = QApplication::clipboard();
    // Data may come as text, as an image or as the window's own copied objects; the command stops
    // only when all three are missing.
    if (clipboard->text().isEmpty() && clipboard->image().isNull() && window->ObjectClipboard().isEmpty()) {
        PageDialogMessages::Show(window, QObject::tr("The clipboard doesn't contain any data"));
        return;
    }
    PasteDialog dialog(window);
    dialog.Init(document->CurrentPage(), document->PageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    dialog.GetPages(pages);
    if (pages.isEmpty())
        return;
    window->PasteIntoDocument(true, pages, false);
    emit tab->changeShapes();
}

void DeleteAcrossPages(QTabPage* tab) {
    if (!Usable(tab))
        return;
    QPDFDocument* document = tab->Document();
    QList<QRectF> areas;
    // Leaves out an area that lies within one already kept, and so also an exact duplicate. A
    // small area that comes before the larger one around it stays in the list, and both are used.
    for (const QRectF& area : document->GetSelectedAreas()) {
        bool inside = false;
        for (const QRectF& kept : areas)
            inside |= kept.contains(area);
        if (!inside)
            areas << area;
    }
    // Without a selection there is nothing to look for on the other pages, so a status message
    // takes the place of the dialog.
    if (areas.isEmpty()) {
        emit tab->showStatusBarMessage(QObject::tr("Select the objects to delete on the current page first."));
        return;
    }
    DeleteAcrossPagesDialog dialog(document->CurrentPage(), document->PageCount(), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<int> pages = dialog.GetPages();
    // The areas from the current page are applied to each chosen page. The deletion works on the
    // selection made here, so both calls need the same pages.
    document->SelectObjectsInAreas(pages, areas, kDeleteAcrossKinds);
    document->DeleteSelectedOnPages(pages, true);
    emit tab->changePage();
    emit tab->changeShapes();
}

// ---- installing the commands ---------------------------------------------------------------------

void Install(MainWindow* window) {
    // A command on the current tab, with its enabling rule.
    auto onTab = [](WindowAction id, void (*command)(QTabPage*), ActionRow::EnablingRule enabled) {
        // The tab is looked up when the command runs, not when it is installed, so the row follows
        // the user from tab to tab and does nothing with none open.
        return ActionRow{id,
                         [command](MainWindow* w) {
                             if (QTabPage* tab = w->DocTab()->CurrentPage())
                                 command(tab);
                         },
                         enabled};
    };
    const QList<ActionRow> rows = {
        onTab(WindowAction::actionInsert_a_Blank_Pages, &InsertBlankPages, &EnablingRules::Assemble),
        onTab(WindowAction::actionMove_Pages, &MovePages, &EnablingRules::AssemblePages),
        onTab(WindowAction::actionRotate_Pages, &RotatePages, &EnablingRules::Assemble),
        onTab(WindowAction::actionExtract_Pages_to_PDF, &ExtractPages, &EnablingRules::Assemble),
        onTab(WindowAction::actionImport_Pages_from_Files, &InsertPagesFromFiles, &EnablingRules::Assemble),
        onTab(WindowAction::actionOrganize_Pages, &OrganizePages, &EnablingRules::Pages),
        onTab(WindowAction::actionCrop_Pages, &CropPages, &EnablingRules::Assemble),
        onTab(WindowAction::actionDelete_across_pages, &DeleteAcrossPages, &EnablingRules::DeleteAcrossPages),
        onTab(
            WindowAction::actionPage_layout, [](QTabPage* tab) { PageLayout(tab, nullptr); },
            &EnablingRules::Assemble),
        // A new document needs none open.
        {WindowAction::actionNew, [](MainWindow* w) { NewBlankDocument(w); }, &ActionRegistry::AlwaysEnabled},
        {WindowAction::actionFrom_Files, [](MainWindow* w) { CombineFiles(w, {}); },
         &ActionRegistry::AlwaysEnabled},
        {WindowAction::actionPasteAll, &PasteToMultiplePages, &EnablingRules::PasteToPages},
    };
    ActionRegistry::Register(window, rows);
    // The tab area's own requests lead to the same functions as the menu. window is the context
    // object, so the connections end with it.
    QObject::connect(window->DocTab(), &QDocTab::signalNewFile, window, [window] { NewBlankDocument(window); });
    QObject::connect(window->DocTab(), &QDocTab::signalNewFromFiles, window, [window] { CombineFiles(window, {}); });
    // The rectangle is valid only during the signal, which is enough because PageLayout runs its
    // dialog to the end before returning.
    QObject::connect(window->DocTab(), &QDocTab::pageLayoutRequested, window, [window](const CFX_FloatRect& rect) {
        if (QTabPage* tab = window->DocTab()->CurrentPage())
            PageLayout(tab, &rect);
    });
    // Gives the thumbnails the same four commands, so their dialogs behave as they do from the
    // menu.
    ThumbnailPages::SetPageDialogCommand(ThumbnailPages::PageDialog::InsertBlankPages, &InsertBlankPages);
    ThumbnailPages::SetPageDialogCommand(ThumbnailPages::PageDialog::RotatePages, &RotatePages);
    ThumbnailPages::SetPageDialogCommand(ThumbnailPages::PageDialog::InsertPages, &InsertPagesFromFiles);
    ThumbnailPages::SetPageDialogCommand(ThumbnailPages::PageDialog::ExtractPages, &ExtractPages);
    MainWindow::SetCombineFilesHandler([](MainWindow* w, const QStringList& files, bool combine) {
        // Returning false leaves the files to the caller. They are taken over when combining was
        // asked for or the combine dialog is already showing, which then gains them.
        if (!combine && !IsCombineDialogOpen(w))
            return false;
        CombineFiles(w, files);
        return true;
    });
}

}  // namespace PageOrganisation
