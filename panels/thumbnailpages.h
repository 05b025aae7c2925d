// The Pages panel of a document tab: the thumbnails in their scroll area under the panel's frame,
// and the page operations their signals ask for, carried out on the tab's document with the
// thumbnails following each step.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "panels/thumbnailform.h"

class QPDFDocument;
class QTabPage;
class QThumbnailsList;
class ScrollArea;

class ThumbnailPages : public QObject {
    Q_OBJECT
public:
    // Builds the panel's widgets (the caller places Form() in its tabs) over the tab's document.
    ThumbnailPages(QTabPage* tab, QObject* parent);
    ~ThumbnailPages() override;

    QThumbnailsList* List() const { return list_; }
    ThumbnailForm* Form() const { return form_; }

    // Renders page `index` for a thumbnail cell of `size` pixels: the longer side of the image
    // is about twice the cell. The image starts white, so a failed render leaves a blank page.
    static void RenderThumbnail(QPDFDocument* document, QImage& image, int index, double size);
    // The zoom (1.0 = 72 dpi) of a thumbnail render of that page.
    static double ThumbnailZoom(QPDFDocument* document, int index, double size);

    // Deletes the 0-based pages (any order, duplicates allowed). Refuses, with a message, to
    // delete every page. True when pages were deleted.
    bool DeletePageList(const QList<int>& pages);
    // The order of page indices after moving `pages` before `pos` (after it with `after`).
    static QList<int> MovedOrder(int count, const QList<int>& pages, int pos, bool after);
    // The same with the moved pages kept in the order given (each taken once), as Move Pages
    // moves them.
    static QList<int> MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after);
    // Puts the pages into `order` (a permutation of the page indices), moving their thumbnails
    // along; the view then shows the page that was current (or the page at `current` when
    // followCurrent is false).
    void ApplyPageOrder(const QList<int>& order, int current, bool followCurrent);
    // After pages were inserted at `index` by someone else: their thumbnails, the layout and the
    // current page.
    void PagesInserted(int index, int count, int current);
    // After the pages changed in place (rotation, boxes, contents): layout and thumbnails.
    void PagesChanged(int current);
    // Undo or redo gave the document another page list: the thumbnails follow it.
    void PageListRestored();
    // Set while a page operation changes the document and its thumbnails step by step.
    bool IsChangingPages() const { return changingPages_; }
    // Whether the thumbnails show another file or another number of pages than the tab's.
    bool IsOutOfStep() const;
    // The thumbnails show the document's current page.
    void FollowCurrentPage();

    // What Replace Pages of the thumbnails' menu runs (the main window's command, installed with
    // the panels).
    static void SetReplacePagesCommand(std::function<void()> command);
    // What Page Properties of the thumbnails' menu runs for the tab (the forms subsystem's
    // dialog, installed with it).
    static void SetPagePropertiesCommand(std::function<void(QTabPage* tab)> command);
    // The Pages panel's dialog commands, installed by the page organisation.
    enum class PageDialog { InsertBlankPages, RotatePages, InsertPages, ExtractPages };
    static void SetPageDialogCommand(PageDialog which, std::function<void(QTabPage*)> command);

signals:
    // A page operation has put the page list in place (the thumbnails and the current page
    // follow it), just before the tab hears of the changed document.
    void pageListChanged();

public slots:
    void PaintRequested(QImage& image, bool& load, int index, double size);
    void GoToPage(int index);
    void DeletePages();
    void GoToPageDlg();
    void MovePagesByDragging(QList<int> pages, int pos, bool moveAfterPage);
    void InsertPagesByDragging(QString fileName, QString pages, int pos, int dragOffset);
    void ReplacePagesInCurDoc(int pageToReplace, QList<int> newPages);
    void ReplacePagesFromOtherDoc(int pageToReplace, QString fileName, QString newPagesStr, int dragOffset);
    void CheckIsNeedToCopy(bool copy);
    // Copy Pages and Cut Pages write the selected pages to the page file, where Paste Pages of
    // this or of another running copy finds them; Paste Pages inserts them before page `pastePos`.
    void CopyPages(bool cut = false);
    void PastePages(int pastePos);
    void Rotate(int quarterTurns);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPDFDocument* Document() const;
    // The panel's buttons and menu entries that open dialogs: each acts or says what it waits for.
    void ConnectPageDialogs();
    void AfterPageChange(int current);
    int InsertFromFile(const QString& fileName, const QString& range, int pos);

    QTabPage* tab_ = nullptr;
    ScrollArea* area_ = nullptr;
    QThumbnailsList* list_ = nullptr;
    // The form holds the scroll area and the list.
    QPointer<ThumbnailForm> form_;
    bool changingPages_ = false;
};
