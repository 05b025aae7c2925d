// The page view the document controller creates for every page: the base's rendering and page
// services plus text selection, snapshots, page search, link clicks and form filling.
#pragma once

#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

#include "pageview/docpagebase.h"

class CPDF_TextPageFind;
class IPDF_TextPage;
class QMenu;
class QStickyNoteMenu;

class DocPage : public DocPageBase {
    Q_OBJECT
public:
    explicit DocPage(PageWidgetContext& context);
    ~DocPage() override;

    // ---- modes and zoom ------------------------------------------------------------------------
    void SetEditMode(int mode, bool keepSelection) override;
    void SetZoom(double newZoom) override;
    void FollowPageModel(PageModel::Changes what) override;
    void RefreshAfterFlatten() override;
    void ReleasePageCaches(bool release) override;

    // ---- keys ----------------------------------------------------------------------------------------
    bool HandleKey(QKeyEvent* event, bool press) override;

    // ---- hit testing ----------------------------------------------------------------------------------
    // 6 a link or form widget (index out: its position in the page's annotation list), 2 page
    // text, else 0.
    int HitTestTopmost(const QPoint& point, int& index);
    // 1 push button, 2 check box, 3 radio button, 4 combo box, 5 list box, 6 text field, -1 none.
    int FormFieldTypeAt(double x, float y);
    // The signature field's control at a page point, null when none is there.
    CPDF_FormControl* SignatureControlAt(double x, double y);
    QPointF CursorPagePoint();
    int CursorPageX() override;
    int CursorPageY() override;
    void ResetModifierKeys();

    // ---- text selection ------------------------------------------------------------------------------------
    bool EnsureTextPage();
    void ReleaseTextPage();
    void SelectTextUnderCursor(const QPointF& point);
    void SelectTextBetweenPoints();
    void SelectTextInRect();
    void MergeSelectionRects();
    bool ClearSelection() override;
    void SelectAllShapes() override;
    QString SelectedText() const { return selectedText; }
    QVector<QRect> SelectionRects() const { return textSelectionRects; }
    int ClickState() const { return clickState; }
    bool GetTextEditState(bool& selectAll, bool& hasText, bool& hasComment);
    void GetEditActionState(bool& cut, bool& copy, bool& paste) override;
    // Whether a comment is picked (clicked in the viewing modes) that Delete may remove.
    bool HasPickedComment() override;
    void TakeSnapshot();
    QString GetText(QString& text, bool selectionOnly) override;

    // ---- search and page text ------------------------------------------------------------------------------
    // The engine page, parsed (with its shapes loaded when asked), for the document's search to
    // read; null when the engine has none.
    CPDF_Page* TextSource(bool withShapes) override;
    // A page-space rectangle of a hit as this page shows it at zoom 1.
    QRect HitRect(const CFX_FloatRect& rect) override;
    void ShowSearchResult(const search_st_t& hit) override;
    // Every hit of the controller's marked search on this page (page pixels at zoom 1), which
    // the page paints under the current hit while it is shown.
    const QVector<QRect>& SearchMarks();
    QString GetPageText(bool fromEngine);
    // The loaded text page's text in reading order.
    QString ReadingTextOfPage() const;

    // ---- queries -------------------------------------------------------------------------------------------------

    // Undo and redo drop the text page and the notes' windows, which read the objects as they were.
    void BeforeObjectHistoryStep() override;
    bool ApplyRedaction(QFontSubset* overlayContext) override;

    // ---- placing tools, measurements, redaction marks and recognised words -------------------------------
    // The page menu's sticky note and text markup over the selected text.
    void ActAddStickyNote();
    void ActMarkupSelection(unsigned int markupTool);

    // ---- in-place text editor and rich-text editor -------------------------------------------------------
    // Opens the page-text editor (or the rich-text editor for a container) on the active shape.
    void CreatePlainTextEditor();
    void ExitTextEditor(int key);
    void UpdateTextEditor();
    // A typed character has no glyph in the text's font.
    void ShowErrorMessage();
    // The caret of the form field being typed in, blinking while visible.
    void UpdateCaret(const QRect& rect, bool visible) override;
    void UpdateCaretTimer();
    // A double click on the active text object or rich-text container in the object modes opens
    // its editor; true when it did.
    bool HandleEditorDoubleClick();

    // ---- comment editors: frame, grips, callout handles, free text ---------------------------------------
    // A typewriter comment (no tip) or a callout at the anchor, with its editor open; null when
    // the page refused it.
    AnnotShape* CreateFreeText(const QPoint& anchor, const QPoint& tip, bool callout);
    // Opens the free-text or callout editor on a comment (the page's other editors close).
    void CreateAnnotTextEditor(AnnotShape* shape, bool newShape);
    class AnnotTextEdit* GetAnnotTextEditor() const;

    // ---- comment interaction, popups, replies and the floating toolbar -----------------------------------
    AnnotShape* FindAnnotShapeById(const QString& id);
    // Index of the topmost displayed comment under the widget point, -1 for none.
    int CommentIndexAt(const QPoint& point);
    void SetHoveredComment(int index);
    int HoveredComment() const { return hoverIndex; }
    QStickyNoteMenu* CommentMenu() const { return commentMenu; }
    QMenu* StatusMenu() const { return statusMenu; }
    QList<QAction*> CommentActions() const;
    void MenuCommentAboutToShow();
    void ActReplySlot();
    void ActDeleteSlot();
    void ActSetStatusRewNone();
    void ActSetStatusRewAccepted();
    void ActSetStatusRewCancelled();
    void ActSetStatusRewCompleted();
    void ActSetStatusRewRejected();
    void ShowCommentToolbarAt(const QPoint& point, int mode, const QColor& colour);
    void ShowToolBarCommentsForm();
    void CloseCommentToolbar();
    ToolBarCommentsForm* CommentToolbar() const { return commentToolbar; }
    void ActColorChange(QColor colour);
    void DeleteComment();
    void OpenDialogPopup();
    void ShowToolTip();
    void SelectCommentByObjNum(int objNum);
    bool SelectAnnotation(int objNum) override;
    void CollectCommentAuthors(QStringList& list) override;
    void FilterComments(const QStringList& authors, const QList<int>& categories, const QList<int>& states);
    void SetCommentsVisible(bool show, bool onlyWithText);
    void ApplyCommentFilters(const QStringList& authors, const QList<int>& categories,
                             const QList<int>& states) override {
        FilterComments(authors, categories, states);
    }
    void ShowAllComments(bool show, bool onlyWithText) override { SetCommentsVisible(show, onlyWithText); }
    void OpenStickyNotePopup(AnnotShape* comment);
    void IsNeedDrawArrow(QString shapeName, QRect rect);
    void IsClosePopup(QString shapeName);
    bool IsAcceptPopup(QString shapeName, StickyNoteDlg* popup);
    void ChangedContentsPopup(QString shapeName, FX_DWORD objNum, QString text);
    void CloseStickyNotePopups() override;
    void ScrollPopupsBy(int dy);
    // The popups and the toolbar are children of the scroll area.
    void ShiftFloatingWidgets(int dy) override { ScrollPopupsBy(dy); }
    const QVector<StickyNoteDlg*>& Popups() const { return popups; }
    QString ConnectorId() const { return popupCommentId; }
    QRect ConnectorRect() const { return popupRect; }

    // ---- selection setters, geometry, clipboard, deletion and object actions -----------------------------
    void CopySelected(QVector<PageCopyRecord>& clipboard) override;
    void CutSelected(QVector<PageCopyRecord>& clipboard) override;
    int PasteText(const QString& text) override;
    // The Delete key and the document's delete command; changed tells whether something went.
    void DeleteSelection(bool force, bool& changed) override;
    int GetSelectionState(bool& canCopy, bool& canDelete) override;

public slots:
    void DisableSelectTextUnderCursor();
    void ActSelectAllText();
    void ActCutText();
    void ActCopyText();
    void ActPasteText();
    void ActAddBookmark();
    void ActRotatePageLeft();
    void ActRotatePageRight();
    void ActRotatePage180();

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool CanAnnotate() const;
    bool CanCopyText() const;
    bool CanAssemble() const;
    // Runs the link under the page point; true when it had an action or a destination.
    bool RunLinkAt(double x, double y);
    QString LinkMessageAt(double x, double y);
    void ShowLinkStatusMessage(const QString& text);
    void ClearTextSelection();
    void RepaintRects(const QVector<QRect>& rects, int grow);
    bool FormHasFocus();
    QString FocusedFieldSelection();
    void ApplyMenuScheme(QMenu* menu);
    void ShowTextMenu();
    void ShowFieldMenu();

    int tooltipCandidate = -1;
    int tooltipIndex = -1;
    QTimer* tooltipTimer = nullptr;
    bool textDrag = false;
    bool panning = false;
    bool rightToLeft = false;
    QString statusMessage;
    std::unique_ptr<IPDF_TextPage> textPage;
    QVector<QRect> searchMarks;
    int searchMarksGeneration = -1;  // of the controller's marks they were found for; -1 stale
    QString selectedText;
    QAction *actCopyText = nullptr, *actSelectAllText = nullptr, *actCutText = nullptr, *actPasteText = nullptr,
            *actAddStickyNote = nullptr, *actHighlightText = nullptr, *actStrikeoutText = nullptr,
            *actUnderlineText = nullptr, *actAddBookmark = nullptr, *actRotateLeft = nullptr,
            *actRotateRight = nullptr, *actRotate180 = nullptr;
    bool linkClicked = false;
    int clickState = 0;
    QStickyNoteMenu* commentMenu = nullptr;
    QMenu* statusMenu = nullptr;
    QAction *actReply = nullptr, *actDeleteComment = nullptr, *actOpenInspector = nullptr;
    QAction *actStatusNone = nullptr, *actStatusAccepted = nullptr, *actStatusCancelled = nullptr,
            *actStatusCompleted = nullptr, *actStatusRejected = nullptr;
    bool formPressTaken = false;  // the form filler took the press: its release goes there too

    // ---- placing tools, measurements, redaction marks and recognised words -------------------------------
    void ConnectPlacingActions();

    // ---- in-place text editor and rich-text editor -------------------------------------------------------

    // ---- comment editors: frame, grips, callout handles, free text ---------------------------------------
    // The typewriter and callout tools and the editor's closing by a press; true when taken.
    bool AnnotEditorPress(QMouseEvent* event);
    bool AnnotEditorRelease(QMouseEvent* event);
    // A double click on a free-text comment opens its editor; true when taken.
    bool AnnotEditorDoubleClick(QMouseEvent* event);

    // ---- comment interaction, popups, replies and the floating toolbar -----------------------------------
    void MakeCommentMenu();
    void SetReviewStateOfMenuComment(int state);
    StickyNoteDlg* PopupOf(const QString& id) const;
    QPoint ToScrollArea(const QPoint& widgetPoint) const;
    // The press, move, release, double-click and menu steps of the hand and select-text modes.
    void CommentPress(const QPoint& pos);
    void CommentHover(const QPoint& pos);
    void CommentRelease(const QPoint& pos);
    bool CommentDoubleClick(const QPoint& pos);
    bool CommentContextMenu(const QPoint& pos);
    void DrawPopupConnector(QPainter& painter);

    // ---- selection setters, geometry, clipboard, deletion and object actions -----------------------------

    // ---- redaction and overrides ----
public:
    // Text and geometry setters close the editors first; those that change the text's run or size
    // rebuild the text blocks afterwards.
    void SetFontForSelection(void* font) override;
};

// Makes every new page of every document a page view.
void InstallDocPageFactory();
