/*
 * Routes the mouse, key, menu and paint events of one page to whatever should handle them. A press
 * is offered in turn to an open editor, the placing and drawing tools and the text tools; modes up
 * to EditForms then go to DocPageBase, and the rest is form fields, links, text selection, panning
 * and snapshots. The press sets flags such as dragging, textDrag and panning, moves act on them
 * and the release clears them. Text work shares a lazily built textPage, which is dropped when
 * content, mode or rotation changes. The selection is the pair selectedText and
 * textSelectionRects, the latter in pixels of the current zoom, so both are changed together.
 */
#include "pageview/docpage.h"
#include "pageview/readingorder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "app/settings/globalsettings.h"
#include "app/theme/palettes.h"
#include "app/util/uitext.h"
#include "model/docsecurityinfo.h"
#include "model/pageedits.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/doc/cpdf_link.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"
#include "engine_ext/annotwriter/annotwriter.h"

namespace {

// The engine's key modifier bits of the keyboard state.
int EngineModifiers(Qt::KeyboardModifiers modifiers) {
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= FWL_EVENTFLAG_ShiftKey;
    if (modifiers & Qt::ControlModifier)
        code |= FWL_EVENTFLAG_ControlKey;
    if (modifiers & Qt::AltModifier)
        code |= FWL_EVENTFLAG_AltKey;
    return code;
}

// Tools with which a press on the page selects text or moves the page.
bool IsSelectionTool(unsigned int tool) {
    return tool == DocPageBase::None || tool == DocPageBase::Highlight || tool == DocPageBase::Strikeout ||
           tool == DocPageBase::Underline;
}

}  // namespace

// The actions live as long as the page and are reused by each menu. Copy and Select All appear in
// both the text menu and the field menu, so each menu sets their enabled state before it is shown.
DocPage::DocPage(PageWidgetContext& context) : DocPageBase(context) {
    actCutText = new QAction(UiText::Cut(), this);
    actCopyText = new QAction(UiText::Copy(), this);
    actPasteText = new QAction(UiText::Paste(), this);
    actSelectAllText = new QAction(tr("Select All"), this);
    connect(actCutText, &QAction::triggered, this, &DocPage::ActCutText);
    connect(actCopyText, &QAction::triggered, this, &DocPage::ActCopyText);
    connect(actPasteText, &QAction::triggered, this, &DocPage::ActPasteText);
    connect(actSelectAllText, &QAction::triggered, this, &DocPage::ActSelectAllText);
    connect(this, &DocPageBase::signalEditText, this, &DocPage::CreatePlainTextEditor);
    actAddStickyNote = new QAction(tr("Add Sticky Note"), this);
    actHighlightText = new QAction(tr("Highlight Text"), this);
    actStrikeoutText = new QAction(tr("Strikeout Text"), this);
    actUnderlineText = new QAction(tr("Underline Text"), this);
    actAddBookmark = new QAction(tr("Add Bookmark"), this);
    actRotateLeft = new QAction(UiText::Rotate90DegreesCounterclockwise(), this);
    actRotateRight = new QAction(UiText::Rotate90DegreesClockwise(), this);
    actRotate180 = new QAction(UiText::Rotate180Degrees(), this);
    connect(actAddBookmark, &QAction::triggered, this, &DocPage::ActAddBookmark);
    connect(actRotateLeft, &QAction::triggered, this, &DocPage::ActRotatePageLeft);
    connect(actRotateRight, &QAction::triggered, this, &DocPage::ActRotatePageRight);
    connect(actRotate180, &QAction::triggered, this, &DocPage::ActRotatePage180);
    MakeCommentMenu();
    ConnectPlacingActions();
    LoadSettings();
    FollowViewSettings();
}

// The text page was built from a raw pointer to the engine page, so it is released here by hand
// rather than left to the order in which members are destroyed.
DocPage::~DocPage() {
    CloseCommentToolbar();
    CloseStickyNotePopups();
    ReleaseTextPage();
}

// ---- permissions -----------------------------------------------------------------------------------------

bool DocPage::CanAnnotate() const {
    // Without a permissions record everything is allowed, and full access outweighs the single
    // right. CanAssemble follows the same pattern.
    return !permissions || permissions->fullAccess || permissions->annotate;
}

bool DocPage::CanCopyText() const {
    // selectTextAllowed is a separate gate: when it is off, not even full access permits copying
    // page text.
    return selectTextAllowed && (!permissions || permissions->fullAccess || permissions->copy);
}

bool DocPage::CanAssemble() const {
    return !permissions || permissions->fullAccess || permissions->assemble;
}

// ---- modes and zoom ------------------------------------------------------------------------------------------

void DocPage::SetEditMode(int mode, bool keepSelection) {
    // Everything tied to the old mode is closed before the base class switches. Killing the form
    // focus makes the form filler commit the field being edited; keepSelection spares that focus,
    // but the text selection is cleared in either case.
    caretVisible = false;
    if (!keepSelection && formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    ReleaseTextPage();
    CloseEditors(false);
    CloseCommentToolbar();
    CloseStickyNotePopups();
    ClearTextSelection();
    DocPageBase::SetEditMode(mode, keepSelection);
}

void DocPage::SetZoom(double newZoom) {
    // Every layout of the pages sets their zoom again; one that keeps it (a panel opened beside
    // the pages, a window resized) keeps the editors, popups and selection where they are.
    if (newZoom == zoom_) {
        DocPageBase::SetZoom(newZoom);
        return;
    }
    CloseEditors(false);
    CloseCommentToolbar();
    CloseStickyNotePopups();
    caretVisible = false;
    DocPageBase::SetZoom(newZoom);
    // These rectangles are pixels of the old zoom and would lie in the wrong place now, so the
    // selection is dropped instead of being rescaled.
    selectedText.clear();
    textSelectionRects.clear();
}

void DocPage::FollowPageModel(PageModel::Changes what) {
    // Popups, text page and selection rectangles were all made for the old orientation, so they go
    // before the base class takes up the new one.
    if (what & PageModel::RotationChanged) {
        CloseCommentToolbar();
        CloseStickyNotePopups();
        ReleaseTextPage();
        ClearTextSelection();
    }
    DocPageBase::FollowPageModel(what);
}

void DocPage::RefreshAfterFlatten() {
    // Flattening turns annotations into page content, so text extracted earlier no longer
    // describes the page.
    ReleaseTextPage();
    DocPageBase::RefreshAfterFlatten();
}

void DocPage::ReleasePageCaches(bool release) {
    if (release)
        ReleaseTextPage();
    DocPageBase::ReleasePageCaches(release);
}

// ---- events --------------------------------------------------------------------------------------------------

bool DocPage::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && editMode == EditHand && FormHasFocus()) {
        // Plain typing and caret keys belong to the focused field, not to single-key shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool editing = !key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
                             key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
                             key->key() == Qt::Key_Right || key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        if (!command && editing) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which
            // then reaches HandleKey below. A plain "a" is claimed this way, while Ctrl+A is left
            // free to trigger a shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        EnsureConnected();
        if (HandleKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress)) {
            event->accept();
            return true;
        }
    }
    return DocPageBase::event(event);
}

// Keys go to the focused form field of the page; everything else travels on to the scroll area
// and the main window.
bool DocPage::HandleKey(QKeyEvent* event, bool press) {
    // The modifier state is refreshed on presses and releases alike, before any early return,
    // because the form calls below pass modifierCode on to the engine.
    modifierCode = EngineModifiers(event->modifiers());
    multiSelectKey = event->modifiers() & Qt::ControlModifier;
    shiftDown = event->modifiers() & Qt::ShiftModifier;
    altDown = event->modifiers() & Qt::AltModifier;
    // In the object editing modes a release merely updates the modifier tracking and returns
    // false, so it travels on. A press can be taken only once the shape list has been built.
    if (editMode <= EditForms) {
        if (!press) {
            TrackModifierKey(event->key(), false);
            return false;
        }
        return shapeListBuilt && HandleObjectKeyPress(event);
    }
    const bool fieldFocused = editMode == EditHand && enginePage_ && formHandle_ && FormHasFocus();
    // The keypad modifier is masked out so that Del on the numeric keypad works too, while
    // Shift+Delete or Ctrl+Delete do not count. A focused field keeps Delete for its own text.
    if (editMode == EditHand && !fieldFocused && press && event->key() == Qt::Key_Delete &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Delete removes the comment picked with the hand tool, as its toolbar's delete button does.
        PDFShape* picked = shapes.value(hoverIndex);
        // value() yields null for an index outside the list, so a hoverIndex of -1 needs no
        // separate check.
        if (picked && picked->IsAnnotation()) {
            DeleteComment();
            return true;
        }
    }
    if (!fieldFocused)
        return false;
    const int key = QtKeyToEngineKey(event->key());
    if (!press)
        return FORM_OnKeyUp(formHandle_, EnginePageHandle(), key, modifierCode) != 0;
    bool taken = FORM_OnKeyDown(formHandle_, EnginePageHandle(), key, modifierCode) != 0;
    const QString text = event->text();
    // Windows reports AltGr as Ctrl+Alt together. Ctrl counts as a command only without Alt, so
    // characters typed with AltGr still reach the field while Ctrl+C sends no character.
    const bool commandKey = (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
    // The field gets a key-down first and then each printable character. Codes below 0x20 and 0x7F
    // are left out, so Backspace (0x08) arrives as a key-down only. FORM_OnChar stands before the
    // || so that it runs for every character, even when taken is already true.
    if (!commandKey)
        for (const QChar c : text)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                taken = FORM_OnChar(formHandle_, EnginePageHandle(), c.unicode(), modifierCode) || taken;
    // Typing keys never reach the main window's shortcuts while a field has the focus.
    return taken || !text.isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
           event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Home ||
           event->key() == Qt::Key_End;
}

// The form filler's focused field lies on this page.
bool DocPage::FormHasFocus() {
    CPDFSDK_PageView* view = GetPageView();
    if (!view)
        return false;
    CPDFSDK_Document* sdk = reinterpret_cast<CPDFDoc_Environment*>(formHandle_)->GetSDKDocument();
    CPDFSDK_Annot* focus = sdk ? sdk->GetFocusAnnot() : nullptr;
    // The focus is kept for the document as a whole, so the annotation's page view is compared
    // with this page's own.
    return focus && focus->GetPageView() == view;
}

void DocPage::ResetModifierKeys() {
    shiftDown = altDown = multiSelectKey = false;
    modifierCode = 0;
}

void DocPage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // This handler hides the base signal of the same name, hence the qualified call. A purely
    // horizontal turn has a delta of 0 and emits nothing. Ignoring the event afterwards lets the
    // parent widget receive it as well.
    if (delta != 0)
        emit PageWidget::wheelEvent(delta);
    event->ignore();
}

// Returns 6 for a link, 2 for text and 0 for neither; index is filled for a link and is -1
// otherwise. Links are tested first, so linked text counts as a link. The text test accepts
// characters within a tolerance of 20 and builds the text page if there is none yet.
int DocPage::HitTestTopmost(const QPoint& point, int& index) {
    index = -1;
    if (!enginePage_)
        return 0;
    double x, y;
    ScreenToPage(point, x, y);
    CPDF_LinkList links(enginePage_->GetDocument());
    int linkIndex = -1;
    if (enginePage_->GetPageDict() &&
        links.GetLinkAtPoint(enginePage_->GetPageDict(), float(x), float(y), &linkIndex).IsValid()) {
        index = linkIndex;
        return 6;
    }
    if (EnsureTextPage() && textPage->GetIndexAtPos(float(x), float(y), 20, 20) >= 0)
        return 2;
    return 0;
}

// Returns the engine's field type, or -1 when there is no field or its type lies outside the range
// from push button to text field. Each step of the chain may give null, and the next one then
// passes the null along instead of using it.
int DocPage::FormFieldTypeAt(double x, float y) {
    if (!formHandle_ || !enginePage_)
        return -1;
    CPDFSDK_Document* sdk = reinterpret_cast<CPDFDoc_Environment*>(formHandle_)->GetSDKDocument();
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    CPDF_FormControl* control = form ? form->GetControlAtPoint(enginePage_.get(), float(x), y) : nullptr;
    if (!control || !control->GetField())
        return -1;
    const int type = control->GetField()->GetFieldType();
    return type >= FIELDTYPE_PUSHBUTTON && type <= FIELDTYPE_TEXTFIELD ? type : -1;
}

CPDF_FormControl* DocPage::SignatureControlAt(double x, double y) {
    if (!formHandle_ || !enginePage_)
        return nullptr;
    CPDFSDK_Document* sdk = reinterpret_cast<CPDFDoc_Environment*>(formHandle_)->GetSDKDocument();
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    CPDF_FormControl* control = form ? form->GetControlAtPoint(enginePage_.get(), float(x), float(y)) : nullptr;
    return control && control->GetField() && control->GetField()->GetFieldType() == FIELDTYPE_SIGNATURE ? control
                                                                                                          : nullptr;
}

// The mouse cursor in unrotated page coordinates, for the rulers.
QPointF DocPage::CursorPagePoint() {
    const QPoint p = mapFromGlobal(QCursor::pos());
    // A zoom of zero or less is treated as 1, which keeps the divisions below valid.
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    const double u = p.x() / z, v = p.y() / z;
    // Screen y grows downwards and page y upwards, so each rotation flips or swaps the axes
    // differently. For a 595 by 842 page with its origin at 0,0 and zoom 2, the pixel (200, 100)
    // gives u = 100 and v = 50: unrotated that is (100, 792), with rotation 1 it is (50, 100) and
    // with rotation 2 it is (495, 50).
    switch (GetRotation()) {
    case 1:
        return QPointF(v + pageBox.left, u + pageBox.bottom);
    case 2:
        return QPointF(pageBox.right - u, v + pageBox.bottom);
    case 3:
        return QPointF(pageBox.right - v, GetPageWidth() + pageBox.bottom - u);
    default:
        return QPointF(u + pageBox.left, GetPageHeight() + pageBox.bottom - v);
    }
}

int DocPage::CursorPageX() {
    return int(CursorPagePoint().x());
}

int DocPage::CursorPageY() {
    return int(CursorPagePoint().y());
}

bool DocPage::RunLinkAt(double x, double y) {
    if (!enginePage_ || !enginePage_->GetPageDict())
        return false;
    CPDF_LinkList links(enginePage_->GetDocument());
    const CPDF_Link link = links.GetLinkAtPoint(enginePage_->GetPageDict(), float(x), float(y));
    if (!link.IsValid())
        return false;
    // A link can carry an action and a destination, and both are reported if valid. linkClicked is
    // set before each signal so that the release ending this click does not emit changeShapes.
    bool ran = false;
    const CPDF_Action action = link.GetAction();
    if (action.IsValid()) {
        linkClicked = ran = true;
        emit runAction(action);
    }
    const CPDF_Dest dest = link.GetDest(enginePage_->GetDocument());
    if (dest.IsValid()) {
        linkClicked = ran = true;
        emit runDest(dest);
    }
    return ran;
}

QString DocPage::LinkMessageAt(double x, double y) {
    if (!enginePage_ || !enginePage_->GetPageDict())
        return QString();
    CPDF_LinkList links(enginePage_->GetDocument());
    const CPDF_Link link = links.GetLinkAtPoint(enginePage_->GetPageDict(), float(x), float(y));
    const CPDF_Action action = link.GetAction();
    // Only URI actions have a text to show; for other links the result is empty, and
    // mouseMoveEvent then treats the spot as having no message.
    if (!action.IsValid() || action.GetTypeName() != "URI")
        return QString();
    return QString::fromLatin1(action.GetURI(enginePage_->GetDocument()).c_str());
}

void DocPage::ShowLinkStatusMessage(const QString& text) {
    // Moving along the same link would otherwise repeat the signal for each mouse event. An empty
    // text clears the message.
    if (text == statusMessage)
        return;
    statusMessage = text;
    emit showStatusBarMessage(text);
}

void DocPage::mousePressEvent(QMouseEvent* event) {
    // Moves and releases are ignored until the shapes are loaded, so the press makes sure of that
    // first.
    if (!shapesLoaded)
        LoadShapes();
    event->accept();
    emit activatePage(FX_DWORD(pageId_));
    if (AnnotEditorPress(event))
        return;
    const QPoint pos = event->pos();
    if (editMode == EditSnapshot) {
        // A new press discards the band of the previous snapshot. The repaint is grown by
        // paintMargin because the outline is drawn partly outside the rectangle.
        const QRect old = rubberBand;
        rubberBand = QRect();
        update(old.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    }
    tooltipCandidate = tooltipIndex = -1;
    if (tooltipTimer)
        tooltipTimer->stop();
    pressPoint = mousePoint = startPoint = pos;
    linkClicked = false;
    formPressTaken = false;
    if ((editMode == EditHand || editMode == EditSelectText) && IsSelectionTool(tool))
        CommentPress(pos);
    if (CanAnnotate() && PlacingPress(event))
        return;
    if (CanAnnotate() && DrawingPress(event))
        return;
    if (event->button() == Qt::RightButton)
        return;
    if (HandleTextToolPress(pos))
        return;
    if (editMode <= EditForms) {
        DocPageBase::mousePressEvent(event);
        return;
    }
    // Only the left button starts a drag. The move handler relies on this flag together with
    // textDrag or panning, which are set further down.
    dragging = event->button() == Qt::LeftButton;
    if (!IsSelectionTool(tool) && tool != MarkForRedaction)
        return;
    if (!textSelectionRects.isEmpty()) {
        bool inside = false;
        for (const QRect& r : textSelectionRects)
            inside = inside || r.contains(pos);
        // A double-click leaves clickState at 1, and a third press inside the selected word then
        // widens the selection to the line. A mouse move or the timer in SelectTextUnderCursor
        // puts the state back to 0, after which a press clears the selection instead.
        if (clickState > 0 && inside) {
            SelectTextUnderCursor(pos);
        } else {
            clickState = 0;
            ClearTextSelection();
        }
        if (editMode == EditHand)
            emit changeShapes(unsigned(pageId_));
    }
    if (tool == MarkForRedaction || editMode != EditHand)
        return;
    // A one-time flag: it makes a single press stop here and resets itself.
    if (pressIgnored) {
        pressIgnored = false;
        return;
    }
    double x, y;
    ScreenToPage(pos, x, y);
    int index = -1;
    const int kind = HitTestTopmost(pos, index);
    // A signature field signs or shows its signature's status, once the click is over.
    if (event->button() == Qt::LeftButton && !formsLocked) {
        if (CPDF_FormControl* signature = SignatureControlAt(x, y)) {
            linkClicked = true;
            // Queued so that the signal goes out after this handler has returned, and a dialog
            // opened in response does not run its event loop inside the press. With this as the
            // context object, the call is dropped if the page is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, signature] { emit showSignatureDialog(signature); }, Qt::QueuedConnection);
            return;
        }
    }
    // The form filler is offered the press before text, links or panning. If it takes it, the
    // picked comment is released, and a link at the same spot is still followed.
    if (!formsLocked && formHandle_ && enginePage_ &&
        FORM_OnLButtonDown(formHandle_, EnginePageHandle(), 0, x, y)) {
        formPressTaken = true;
        SetHoveredComment(-1);
        if (kind == 6)
            RunLinkAt(x, y);
        return;
    }
    // The press landed outside the fields, so the one being edited loses the focus and its value
    // is committed.
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    if (hoverIndex >= 0 && kind != 6)
        return;  // a press on a comment neither selects text nor moves the page
    // The kind under the cursor decides what a following drag does: over text it selects, over
    // empty page it pans. A link is followed at once, on the press rather than on the release.
    if (kind == 2) {
        textDrag = true;
        setCursor(Qt::IBeamCursor);
    } else if (kind == 6) {
        setCursor(Qt::PointingHandCursor);
        RunLinkAt(x, y);
    } else {
        panning = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void DocPage::mouseMoveEvent(QMouseEvent* event) {
    if (!shapesLoaded)
        return;
    const QPoint pos = event->pos();
    startPoint = mousePoint;
    // Any movement breaks a click sequence, so the next press inside a selected word no longer
    // extends it to the line.
    clickState = 0;
    tooltipCandidate = -1;
    if (coordinateLabel) {
        if (activeIndex >= 0 || editMode == EditHand) {
            coordinateLabel->clear();
        } else {
            // Pixels are divided by the zoom to show points: at zoom 2, x = 300 reads as 150pt.
            // While a band is being dragged, its width and height follow in the same unit.
            QString text = QStringLiteral(" |   ") + QString::number(qRound(pos.x() / zoom_)) + tr("pt") +
                           QStringLiteral(" : ") + QString::number(qRound(pos.y() / zoom_)) + tr("pt");
            if (dragging && !rubberBand.isEmpty())
                text += QStringLiteral("  ") + QString::number(qRound(rubberBand.width() / zoom_)) + tr("pt") +
                        QStringLiteral(" : ") + QString::number(qRound(rubberBand.height() / zoom_)) + tr("pt");
            coordinateLabel->setText(text);
        }
    }
    if (PlacingMove(event) || DrawingMove(event))
        return;
    if (editMode <= EditForms) {
        DocPageBase::mouseMoveEvent(event);
        return;
    }
    if (tool == MarkForRedaction) {
        if (dragging) {
            mousePoint = pos;
            UpdateRubberBand();
        }
        return;
    }
    if (!IsSelectionTool(tool))
        return;
    if (editMode == EditHand) {
        double x, y;
        ScreenToPage(pos, x, y);
        // The form filler sees the move before panning and text selection. When it takes the move,
        // the cursor shape follows the field type; a type of -1 falls through to the arrow.
        if (formHandle_ && enginePage_ && FORM_OnMouseMove(formHandle_, EnginePageHandle(), 0, x, y)) {
            const int type = FormFieldTypeAt(x, float(y));
            setCursor(type >= 1 && type <= 5 ? Qt::PointingHandCursor
                                             : type == 6 ? Qt::IBeamCursor : Qt::ArrowCursor);
            return;
        }
        mousePoint = pos;
        bool atLink = false;
        if (panning && dragging) {
            // The offset is measured from the press point in widget coordinates, not from the
            // previous move.
            emit moveDoc(pos.x() - pressPoint.x(), pos.y() - pressPoint.y());
        } else if (textDrag && dragging) {
            SelectTextBetweenPoints();
        } else {
            int index = -1;
            const int kind = HitTestTopmost(pos, index);
            if (kind == 6) {
                setCursor(Qt::PointingHandCursor);
                const QString message = LinkMessageAt(x, y);
                if (!message.isEmpty()) {
                    ShowLinkStatusMessage(message);
                    atLink = true;
                }
            } else {
                setCursor(kind == 2 ? Qt::IBeamCursor : hoverIndex < 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
            }
        }
        // Leaving a link with a message clears the status bar once. While such a message is shown,
        // comment hovering is skipped, so the link has priority over a comment at the same place.
        if (!atLink && !statusMessage.isEmpty())
            ShowLinkStatusMessage(QString());
        if (!atLink)
            CommentHover(pos);
    } else if (editMode == EditSelectText) {
        setCursor(Qt::CrossCursor);
        if (dragging) {
            mousePoint = pos;
            SelectTextInRect();
        }
        CommentHover(pos);
    } else if (editMode == EditSnapshot) {
        setCursor(Qt::CrossCursor);
        if (dragging) {
            const QRect old = rubberBand;
            mousePoint = pos;
            // The band is cut to the widget because only page area can be copied. Repainting the
            // union of the old and new band also erases the part it has just withdrawn from.
            rubberBand = QRect(pressPoint, pos).normalized().intersected(rect());
            update(old.united(rubberBand).adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
        }
    }
}

void DocPage::mouseReleaseEvent(QMouseEvent* event) {
    if (!shapesLoaded)
        return;
    if (PlacingRelease(event) || DrawingRelease(event))
        return;
    if (editMode <= EditForms) {
        DocPageBase::mouseReleaseEvent(event);
        return;
    }
    // Saved before the flags are reset, since the redaction and snapshot steps below need to know
    // whether this release ends a drag. The reset comes before the early returns so that no drag
    // outlives the button.
    const bool wasDragging = dragging;
    textDrag = panning = false;
    dragging = false;
    if (AnnotEditorRelease(event))
        return;
    if (event->button() == Qt::RightButton)
        return;
    if (tool == MarkForRedaction) {
        const QRect band = rubberBand;
        // Both sides must exceed one pixel, so a plain click creates no redaction.
        if (wasDragging && band.width() > 1 && band.height() > 1 && CanAnnotate())
            CreateRedaction(CFX_FloatRect(), true);
        rubberBand = QRect();
        update(band.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
        return;
    }
    const QRect band = rubberBand;
    // In text mode the band was just a means of selecting and disappears, while the selected
    // rectangles stay. The copy in band keeps the size for the snapshot test at the end.
    if (editMode == EditSelectText) {
        rubberBand = QRect();
        update(band.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    }
    if (!IsSelectionTool(tool))
        return;
    if (!linkClicked && !textEditor && !annotTextEditor && !rtfEditor)
        emit changeShapes(unsigned(pageId_));
    linkClicked = false;
    if (editMode == EditHand && !formsLocked && formHandle_ && enginePage_) {
        double x, y;
        ScreenToPage(event->pos(), x, y);
        // The form filler gets the release even if it did not take the press, so that it can end
        // whatever it had started.
        FORM_OnLButtonUp(formHandle_, EnginePageHandle(), 0, x, y);
    }
    if (editMode == EditHand)
        setCursor(textSelectionRects.isEmpty() ? Qt::OpenHandCursor : Qt::IBeamCursor);
    if (editMode == EditHand || editMode == EditSelectText)
        CommentRelease(event->pos());
    // The band must be at least 6 pixels in each direction, which keeps a slightly shaky click
    // from replacing the clipboard.
    if (editMode == EditSnapshot && wasDragging && band.width() > 5 && band.height() > 5)
        TakeSnapshot();
}

void DocPage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!shapesLoaded)
        return;
    if (HandleEditorDoubleClick())
        return;
    if (AnnotEditorDoubleClick(event))
        return;
    if (DrawingDoubleClick(event))
        return;
    // Qt sends a press before the double-click, and that press may have started a pan or a text
    // drag; it is ended here.
    textDrag = panning = dragging = false;
    if (editMode <= EditForms) {
        ObjectDoubleClick(event);
        return;
    }
    if (!IsSelectionTool(tool))
        return;
    if (editMode != EditHand && editMode != EditSelectText)
        return;
    double x, y;
    ScreenToPage(event->pos(), x, y);
    if (editMode == EditHand && formHandle_ && enginePage_ &&
        FORM_OnLButtonDoubleClick(formHandle_, EnginePageHandle(), 0, x, y))
        return;
    if (CommentDoubleClick(event->pos()))
        return;
    int index = -1;
    // Selects the word and sets clickState to 1, which the next press looks at.
    if (HitTestTopmost(event->pos(), index) == 2)
        SelectTextUnderCursor(event->pos());
}

void DocPage::ApplyMenuScheme(QMenu* menu) {
    if (GlobalSettings::GetAppStyle(GlobalSettings::Instance(), QStringLiteral("Dark")) == QLatin1String("Dark"))
        menu->setPalette(MakeLightPalette());
}

void DocPage::contextMenuEvent(QContextMenuEvent* event) {
    if (TakeDrawingMenuSwallow()) {
        event->accept();
        return;
    }
    if (!shapesLoaded || textEditor || annotTextEditor || !enginePage_)
        return;
    event->accept();
    if (editMode <= EditForms) {
        ShowObjectMenu(event);
        return;
    }
    if (tool != None || (editMode != EditHand && editMode != EditSelectText))
        return;
    pressPoint = event->pos();
    double x, y;
    ScreenToPage(event->pos(), x, y);
    if (FormFieldTypeAt(x, float(y)) > 0) {
        // The edit state belongs to the focused field, so a field not yet being edited is given a
        // click to focus it. The state is then read again, and no menu opens if the field is still
        // not editable.
        if (formHandle_ && !(FORM_GetEditState(formHandle_, EnginePageHandle()) & FPDF_EDITSTATE_EDITABLE)) {
            FORM_OnLButtonDown(formHandle_, EnginePageHandle(), 0, x, y);
            FORM_OnLButtonUp(formHandle_, EnginePageHandle(), 0, x, y);
        }
        if (formHandle_ && (FORM_GetEditState(formHandle_, EnginePageHandle()) & FPDF_EDITSTATE_EDITABLE))
            ShowFieldMenu();
        return;
    }
    if (CommentContextMenu(event->pos()))
        return;
    // ActCopyText and ActSelectAllText prefer a field that is being edited. Taking the focus away
    // first makes the text menu act on the page's own text.
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    ShowTextMenu();
}

void DocPage::ShowTextMenu() {
    // exec() blocks until the menu closes, so a local menu is enough; the actions belong to the
    // page and survive it.
    QMenu menu;
    ApplyMenuScheme(&menu);
    // Marking needs a selection and also the right to copy, because canMark governs highlight,
    // strikeout and underline as well as copying.
    const bool canMark = !selectedText.isEmpty() && CanCopyText();
    actCopyText->setEnabled(canMark);
    actHighlightText->setEnabled(canMark);
    actStrikeoutText->setEnabled(canMark);
    actUnderlineText->setEnabled(canMark);
    actAddBookmark->setEnabled(CanAssemble());
    actAddStickyNote->setEnabled(CanAnnotate());
    for (QAction* a : {actRotateLeft, actRotateRight, actRotate180})
        a->setEnabled(CanAssemble());
    actSelectAllText->setEnabled(true);
    menu.addAction(actCopyText);
    menu.addAction(actSelectAllText);
    menu.addSeparator();
    menu.addAction(actAddStickyNote);
    menu.addAction(actHighlightText);
    menu.addAction(actStrikeoutText);
    menu.addAction(actUnderlineText);
    menu.addSeparator();
    menu.addAction(actAddBookmark);
    menu.addSeparator();
    menu.addAction(actRotateRight);
    menu.addAction(actRotateLeft);
    menu.addAction(actRotate180);
    menu.exec(QCursor::pos());
}

void DocPage::ShowFieldMenu() {
    const int state = FORM_GetEditState(formHandle_, EnginePageHandle());
    QMenu menu;
    ApplyMenuScheme(&menu);
    actCutText->setEnabled(state & FPDF_EDITSTATE_CANCUT);
    actCopyText->setEnabled(state & FPDF_EDITSTATE_CANCOPY);
    // The caller has already checked that the field is editable, so text on the clipboard is all
    // that pasting still needs.
    actPasteText->setEnabled(!QApplication::clipboard()->text().isEmpty());
    actSelectAllText->setEnabled(state & FPDF_EDITSTATE_CANSELECTALL);
    menu.addAction(actCutText);
    menu.addAction(actCopyText);
    menu.addAction(actPasteText);
    menu.addSeparator();
    menu.addAction(actSelectAllText);
    menu.exec(QCursor::pos());
}

void DocPage::paintEvent(QPaintEvent* event) {
    // The order is the stacking order: page, previews, popup connector, search marks and finally
    // the selection on top.
    DocPageBase::paintEvent(event);
    DrawDrawingPreview();
    DrawMeasurePreview();
    if (!popupCommentId.isEmpty()) {
        QPainter connector(this);
        DrawPopupConnector(connector);
    }
    const QVector<QRect>& marks = SearchMarks();
    if (!marks.isEmpty()) {
        // The other hits of the search in a light shade; the current one is the text selection.
        QPainter marking(this);
        marking.setPen(Qt::NoPen);
        marking.setBrush(QColor(255, 200, 0, 70));
        for (const QRect& r : marks) {
            // Marks are stored for zoom 1 and scaled while painting: at zoom 1.5 a mark at left 10
            // with width 40 is drawn at 15 with width 60.
            const QRect shown(int(r.left() * zoom_), int(r.top() * zoom_), int(r.width() * zoom_),
                              int(r.height() * zoom_));
            // ShowSearchResult scales the current hit with the same truncation to int, so its
            // rectangle compares equal here and is not shaded twice. The rounding in the two
            // places has to stay identical.
            if (!textSelectionRects.contains(shown))
                marking.drawRect(shown);
        }
    }
    // The two snapshot conditions differ only in dragging; taken together they let any valid band
    // through in snapshot mode, during the drag and after it.
    if (textSelectionRects.isEmpty() && !(editMode == EditSnapshot && !dragging && rubberBand.isValid()) &&
        !(editMode == EditSnapshot && dragging && rubberBand.isValid()))
        return;
    QPainter painter(this);
    if (!textSelectionRects.isEmpty()) {
        painter.save();
        painter.setBrush(selectionTextColor);
        painter.setPen(Qt::NoPen);
        painter.drawRects(textSelectionRects);
        painter.restore();
    }
    if (editMode == EditSnapshot && rubberBand.isValid()) {
        painter.setBrush(selectionTextColor);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(rubberBand);
    }
}

// ---- text selection ----------------------------------------------------------------------------------------------

bool DocPage::EnsureTextPage() {
    // Builds the text on first use and keeps it until ReleaseTextPage. After a failure textPage
    // stays null, so the next call tries again, and callers must check the result.
    if (textPage)
        return true;
    if (!enginePage_)
        return false;
    if (!enginePage_->IsParsed()) {
        // Text can be extracted only from parsed content, so the flag is reset and the page
        // information loaded again before the text page is created.
        pageInfoLoaded = false;
        LoadPageInfo();
    }
    textPage = IPDF_TextPage::CreateTextPage(enginePage_.get(), 0);
    if (!textPage || !textPage->ParseTextPage()) {
        textPage.reset();
        return false;
    }
    return true;
}

// The next EnsureTextPage builds the text anew. The selection is not touched, so callers that also
// need the rectangles gone call ClearTextSelection themselves.
void DocPage::ReleaseTextPage() {
    textPage.reset();
    // Freed with the text: the page's content, mode or rotation may have changed.
    searchMarksGeneration = -1;
}

void DocPage::RepaintRects(const QVector<QRect>& rects, int grow) {
    for (const QRect& r : rects)
        update(r.adjusted(-grow, -grow, grow, grow));
}

void DocPage::ClearTextSelection() {
    // The repaint is requested while the rectangles are still known. update() only schedules it,
    // so the painting itself already finds the list empty.
    RepaintRects(textSelectionRects, paintMargin);
    textSelectionRects.clear();
    selectedText.clear();
}

bool DocPage::ClearSelection() {
    const bool had = !textSelectionRects.isEmpty();
    ClearTextSelection();
    // The base class call stands first so that it runs even when a text selection was cleared; in
    // the other order || would skip it.
    return DocPageBase::ClearSelection() || had;
}

void DocPage::SelectAllShapes() {
    if (editMode == EditHand || editMode == EditSelectText)
        ActSelectAllText();
    else if (editMode <= EditForms)
        DocPageBase::SelectAllShapes();
}

void DocPage::BeforeObjectHistoryStep() {
    CloseEditors(false);
    ReleaseTextPage();
    CloseStickyNotePopups();
}

bool DocPage::ApplyRedaction(QFontSubset* overlayContext) {
    // Redaction removes content, so text and selection taken from the old page are dropped before
    // it starts.
    ReleaseTextPage();
    ClearTextSelection();
    return DocPageBase::ApplyRedaction(overlayContext);
}

void DocPage::SelectTextUnderCursor(const QPointF& point) {
    for (int i = textSelectionRects.size() - 1; i >= 0; --i)
        update(textSelectionRects[i].adjusted(-5 * paintMargin, -5 * paintMargin, 5 * paintMargin, 5 * paintMargin));
    selectedText.clear();
    textSelectionRects.clear();
    if (!EnsureTextPage())
        return;
    double x, y;
    ScreenToPage(point, x, y);
    // The old selection is already gone at this point, so a click with no character nearby leaves
    // nothing selected.
    const int i = textPage->GetIndexAtPos(float(x), float(y), 50, 50);
    if (i < 0)
        return;
    int start = 0, end = 0;
    bool lineMode = clickState == 1;
    if (!lineMode) {
        clickState = 1;
        // The breaks lie just outside the word and end is exclusive. With breaks at 3 and 9, start
        // is 4 and end is 9, giving the 5 characters 4 to 8.
        start = textPage->GetWordBreak(i, -1) + 1;
        end = textPage->GetWordBreak(i, 1);
        // An empty range means there is no word at this spot, and the whole line is taken instead.
        lineMode = start >= end;
    }
    if (lineMode) {
        clickState = 2;
        start = textPage->GetLineBoundary(i, -1) + 1;
        end = textPage->GetLineBoundary(i, 1);
        if (start >= end)
            return;
    }
    const std::vector<CFX_FloatRect> rects = textPage->GetRectArray(start, end - start);
    if (rects.empty())
        return;
    selectedText = textPage->GetPageText(start, end - start).ToQString();
    for (const CFX_FloatRect& r : rects)
        textSelectionRects.append(PageRectToScreen(r, zoom_));
    MergeSelectionRects();
    // A third click has half a second to extend the word to its line. A line selection starts no
    // timer, and the slot resets only state 1, so a timer still running does not disturb state 2.
    if (clickState == 1)
        QTimer::singleShot(500, this, &DocPage::DisableSelectTextUnderCursor);
}

void DocPage::DisableSelectTextUnderCursor() {
    if (clickState == 1)
        clickState = 0;
}

void DocPage::SelectTextBetweenPoints() {
    rubberBand = QRect(pressPoint, mousePoint).normalized();
    if (!EnsureTextPage())
        return;
    double px, py, mx, my;
    ScreenToPage(pressPoint, px, py);
    ScreenToPage(mousePoint, mx, my);
    // If no character is found near the press point, or no end for the drag, the method returns
    // early and the previous selection stays as it was.
    const int a = textPage->GetIndexAtPos(float(px), float(py), 20, 20);
    if (a < 0)
        return;
    const int b = textPage->GetDragEnd(a, CFX_PointF(float(px), float(py)), CFX_PointF(float(mx), float(my)), 20, 20);
    if (b < 0)
        return;
    // Both ends are included and the drag may run backwards: a = 12 and b = 7 give lo = 7 and n =
    // 6.
    const int lo = std::min(a, b), n = std::abs(a - b) + 1;
    const QVector<QRect> old = textSelectionRects;
    textSelectionRects.clear();
    selectedText = textPage->GetPageText(lo, n).ToQString();
    // CountRects prepares the list that GetRect reads by index, so it has to come first. GetRect
    // delivers left, top, right, bottom, while CFX_FloatRect takes left, bottom, right, top; hence
    // the changed order below.
    const int count = textPage->CountRects(lo, n);
    for (int i = 0; i < count; ++i) {
        float l, t, r, bt;
        if (textPage->GetRect(i, &l, &t, &r, &bt))
            textSelectionRects.append(PageRectToScreen(CFX_FloatRect(l, bt, r, t), zoom_));
    }
    RepaintRects(old, paintMargin);
    MergeSelectionRects();
}

void DocPage::SelectTextInRect() {
    const QVector<QRect> old = textSelectionRects;
    rubberBand = QRect(pressPoint, mousePoint).normalized();
    selectedText.clear();
    textSelectionRects.clear();
    if (EnsureTextPage()) {
        CFX_FloatRect area = ScreenRectToPage(rubberBand.topLeft(), rubberBand.bottomRight(), true);
        // Screen and page run in opposite vertical directions and rotation can swap corners, so
        // the converted rectangle may be upside down until it is normalized.
        area.Normalize();
        selectedText = textPage->GetTextByRect(area).ToQString();
        for (const CFX_FloatRect& r : textPage->GetRectsArrayByRect(area))
            if (r.left != 0 || r.right != 0 || r.bottom != 0 || r.top != 0)
                textSelectionRects.append(PageRectToScreen(r, zoom_));
        MergeSelectionRects();
    }
    // Runs even without a text page, because the old selection has been cleared and must vanish
    // from the screen.
    RepaintRects(old, paintMargin);
}

void DocPage::MergeSelectionRects() {
    if (textSelectionRects.size() >= 2) {
        QVector<QRect> merged;
        QRect current = textSelectionRects.first();
        for (int i = 1; i < textSelectionRects.size(); ++i) {
            const QRect& r = textSelectionRects[i];
            // Neighbours in the list with the same top and bottom become one: 10 to 50 followed by
            // 50 to 90 turns into 10 to 90. Only the right edge is taken over, which relies on the
            // pieces of a line coming from left to right.
            if (r.top() == current.top() && r.bottom() == current.bottom()) {
                current.setRight(r.right());
            } else {
                merged.append(current);
                current = r;
            }
        }
        merged.append(current);
        textSelectionRects = merged;
    }
    // Also reached with a single rectangle, since the callers depend on this method to repaint the
    // new selection.
    RepaintRects(textSelectionRects, 5 * paintMargin);
}

// Select-all takes the engine's text of the whole page with its rectangles, line by line.
void DocPage::ActSelectAllText() {
    // A field being edited has priority: its own text is selected and the page selection stays as
    // it is.
    if (editMode == EditHand && formHandle_ && enginePage_ && FORM_GetEditState(formHandle_, EnginePageHandle()) &&
        FORM_SelectAllText(formHandle_, EnginePageHandle())) {
        emit changeShapes(unsigned(pageId_));
        return;
    }
    selectedText.clear();
    textSelectionRects.clear();
    if (EnsureTextPage() && textPage->CountChars() > 0) {
        // The whole page is copied as it is read.
        selectedText = ReadingTextOfPage();
        for (const CFX_FloatRect& r : textPage->GetRectArray(0, textPage->CountChars()))
            textSelectionRects.append(PageRectToScreen(r, zoom_));
        MergeSelectionRects();
    }
    emit changeShapes(unsigned(pageId_));
    update();
}

QString DocPage::FocusedFieldSelection() {
    if (!formHandle_ || !enginePage_)
        return QString();
    // The first call passes no buffer and returns the size in bytes of the UTF-16 text with its
    // terminator. "abc" gives 8 bytes, so 8 / 2 - 1 = 3 characters are used; 2 bytes or fewer mean
    // that nothing is selected.
    const unsigned long bytes = FORM_GetSelectedText(formHandle_, EnginePageHandle(), nullptr, 0);
    if (bytes <= 2)
        return QString();
    QByteArray buffer(int(bytes), '\0');
    FORM_GetSelectedText(formHandle_, EnginePageHandle(), buffer.data(), bytes);
    return QString::fromUtf16(reinterpret_cast<const ushort*>(buffer.constData()), int(bytes / 2) - 1);
}

void DocPage::ActCopyText() {
    const bool field = formHandle_ && enginePage_ && FORM_GetEditState(formHandle_, EnginePageHandle());
    const QString text = field ? FocusedFieldSelection() : selectedText;
    // The copy right is checked for page text; the selection of a field being edited is copied
    // without it.
    if (!field && !CanCopyText())
        return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void DocPage::ActCutText() {
    if (!formHandle_ || !enginePage_ || !FORM_GetEditState(formHandle_, EnginePageHandle()))
        return;
    // Read before the replacement below, which deletes the selection from the field.
    const QString text = FocusedFieldSelection();
    FORM_ReplaceSelection(formHandle_, EnginePageHandle(), reinterpret_cast<FPDF_WIDESTRING>(u""));
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void DocPage::ActPasteText() {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty() || !formHandle_ || !enginePage_ ||
        !(FORM_GetEditState(formHandle_, EnginePageHandle()) & FPDF_EDITSTATE_EDITABLE))
        return;
    // utf16() is zero-terminated, as the engine expects, and its pointer is valid as long as text
    // is unchanged.
    FORM_ReplaceSelection(formHandle_, EnginePageHandle(), reinterpret_cast<FPDF_WIDESTRING>(text.utf16()));
}

void DocPage::ActAddBookmark() {
    // Passes the selected text along, which is empty when nothing is selected.
    emit act_addBookmark(selectedText);
}

void DocPage::ActRotatePageLeft() {
    // Like the two methods below, this only reports the wish; whoever receives the signal carries
    // out the rotation.
    emit rotatePageLeft();
}

void DocPage::ActRotatePageRight() {
    emit rotatePageRight();
}

void DocPage::ActRotatePage180() {
    emit rotatePage180();
}

bool DocPage::GetTextEditState(bool& selectAll, bool& hasText, bool& hasComment) {
    if (formHandle_ && enginePage_) {
        const int state = FORM_GetEditState(formHandle_, EnginePageHandle());
        if (state) {
            // For a focused field the outputs take on other meanings: hasText says that copying is
            // possible and hasComment that cutting is. Without one they describe the page
            // selection and the picked comment, and selectAll is not written, so callers must
            // initialize it.
            selectAll = state & FPDF_EDITSTATE_CANSELECTALL;
            hasText = state & FPDF_EDITSTATE_CANCOPY;
            hasComment = state & FPDF_EDITSTATE_CANCUT;
            return (state & FPDF_EDITSTATE_EDITABLE) != 0;
        }
    }
    hasText = !selectedText.isEmpty();
    hasComment = hoverIndex >= 0;
    return false;
}

void DocPage::GetEditActionState(bool& cut, bool& copy, bool& paste) {
    bool selectAll = false, hasText = false, hasComment = false;
    if (GetTextEditState(selectAll, hasText, hasComment)) {
        // In this branch a field is being edited, so hasComment stands for the ability to cut.
        cut = hasComment;
        copy = hasText;
        paste = !QApplication::clipboard()->text().isEmpty();
        return;
    }
    cut = false;
    copy = hasText && CanCopyText();
    paste = false;
}

bool DocPage::HasPickedComment() {
    PDFShape* picked = shapes.value(hoverIndex);
    // A comment counts only if it is an unlocked markup annotation and annotating is permitted;
    // with nothing picked the lookup gives null.
    return picked && picked->IsAnnotation() && picked->IsMarkup() && !picked->IsLocked() && CanAnnotate();
}

QString DocPage::GetText(QString& text, bool selectionOnly) {
    text.clear();
    if (selectionOnly) {
        if (CanCopyText())
            text = selectedText;
        return text;
    }
    text = GetPageText(true);
    return text;
}

void DocPage::TakeSnapshot() {
    LoadShapes();
    // Commits the value of a field still being edited, so that the rendered page shows it.
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    GlobalSettings* settings = GlobalSettings::Instance();
    // Scales the screen pixels up to the configured resolution but never below the screen's own.
    // With 300 dpi at zoom 2 the factor is 300 / 72 / 2 = 2.08; with 72 dpi it would be 0.5 and is
    // raised to 1.
    const double s = std::max(1.0, GlobalSettings::GetTakeSnapshotDPI(settings) / 72.0 / zoom_);
    const int W = int(width() * s), H = int(height() * s);
    const QRect r = rubberBand;
    // The band is scaled and cut to the page. right() is the last pixel inside a QRect, hence the
    // + 1: a band from 10 to 109 at factor 2 runs from 20 to 220, which is 200 pixels.
    const int left = std::max(0, qRound(r.left() * s)), top = std::max(0, qRound(r.top() * s));
    const int right = std::min(W, qRound((r.right() + 1) * s)), bottom = std::min(H, qRound((r.bottom() + 1) * s));
    if (right <= left || bottom <= top || !enginePage_)
        return;
    // Only the band is rendered, into a bitmap of its size.
    FPDF_BITMAP bitmap = FPDFBitmap_Create(right - left, bottom - top, 0);
    if (!bitmap)
        return;
    FPDFBitmap_FillRect(bitmap, 0, 0, right - left, bottom - top, 0xFFFFFFFF);
    // The page is laid out at its full size W by H but shifted by -left and -top, so the band's
    // corner falls on the bitmap's origin and the rest is clipped away. Annotations are drawn too.
    FPDF_RenderPageBitmapEx(nullptr, bitmap, EnginePageHandle(), -left, -top, W, H, 0, 0, right - left, bottom - top,
                            0, FPDF_ANNOT, 0, 0);
    QImage image = BitmapToQImage(CFXBitmapFromFPDFBitmap(bitmap), right - left, bottom - top, 0, 0, right - left,
                                  bottom - top, false);
    FPDFBitmap_Destroy(bitmap);
    // The zoom times 72 times s is the resolution in dots per inch, and a metre has 39.37 inches.
    // At 300 dpi this gives 11811, so programs that honour it paste the picture at its true page
    // size.
    const int dotsPerMeter = int(float(zoom_ * 72 * s) * 39.37007874015748);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setImage(image);
    update(r);
    if (GlobalSettings::GetMessageTakeSnapshot(settings)) {
        QMessageBox box(QMessageBox::Information, QString(), tr("The selected area has been copied"));
        // The message box takes ownership of the check box, so its state has to be read before box
        // goes out of scope.
        QCheckBox* check = new QCheckBox(UiText::DoNotShowThisMessageAgain());
        box.setCheckBox(check);
        box.exec();
        if (check->isChecked())
            GlobalSettings::SetMessageTakeSnapshot(settings, false);
    }
}

// ---- search -------------------------------------------------------------------------------------------------------

CPDF_Page* DocPage::TextSource(bool withShapes) {
    // The caller chooses how much is loaded; either way the page is returned parsed, or null if
    // there is no engine page.
    if (withShapes)
        LoadShapes();
    else
        LoadPageInfo();
    if (!enginePage_)
        return nullptr;
    if (!enginePage_->IsParsed()) {
        pageInfoLoaded = false;
        LoadPageInfo();
    }
    return enginePage_.get();
}

QRect DocPage::HitRect(const CFX_FloatRect& rect) {
    // Hits are kept at zoom 1, so they stay valid when the zoom changes; ShowSearchResult
    // multiplies them by the current zoom.
    return PageRectToScreen(rect, 1.0);
}

void DocPage::ShowSearchResult(const search_st_t& hit) {
    // The old count decides how much to repaint. With no earlier selection the area of the hit is
    // enough; otherwise the whole page is updated, as the old rectangles are already cleared.
    const int before = textSelectionRects.size();
    textSelectionRects.clear();
    selectedText.clear();
    if (hit.isText) {
        const QRect r(int(hit.rect.left() * zoom_), int(hit.rect.top() * zoom_), int(hit.rect.width() * zoom_),
                      int(hit.rect.height() * zoom_));
        textSelectionRects.append(r);
        selectedText = hit.text;
        if (before == 0)
            update(r.adjusted(-3, -3, 3, 3));
        emit changeShapes(unsigned(pageId_));
    }
    if (before > 0) {
        update();
        // A text hit has already been announced above, so the signal is sent here only if the
        // selection has just disappeared.
        if (textSelectionRects.isEmpty())
            emit changeShapes(unsigned(pageId_));
    }
}

const QVector<QRect>& DocPage::SearchMarks() {
    if (!controller_) {
        searchMarks.clear();
        return searchMarks;
    }
    const QPDFDocument::SearchMarks& marks = controller_->GetSearchMarks();
    // Painting asks for the marks each time, so the page is searched again only when the
    // generation has changed or ReleaseTextPage has reset it.
    if (searchMarksGeneration == marks.generation)
        return searchMarks;
    searchMarks.clear();
    // A finder of its own on the page's text, so that a find in progress keeps its place.
    if (!marks.text.isEmpty() && EnsureTextPage()) {
        CPDF_TextPageFind find(textPage.get());
        // Bit 1 asks for matching case and bit 2 for whole words, so both together give 3. When
        // case is ignored the search text is passed in lower case.
        const int flags = (marks.matchCase ? 1 : 0) | (marks.wholeWord ? 2 : 0);
        if (find.FindFirst(CFX_WideString::FromQString(marks.matchCase ? marks.text : marks.text.toLower()), flags,
                           0)) {
            do {
                for (const CFX_FloatRect& r : find.GetRectArray())
                    searchMarks.append(PageRectToScreen(r, 1.0));
            } while (find.FindNext());
        }
    }
    // Stored even if nothing was found or there was no text, which keeps later paints from
    // repeating a fruitless search.
    searchMarksGeneration = marks.generation;
    return searchMarks;
}

QString DocPage::GetPageText(bool fromEngine) {
    BuildReadingOrder(false);
    (void)fromEngine;  // without text shapes the engine's text is the page's text
    LoadPageInfo();
    ReleaseTextPage();
    if (!enginePage_)
        return QString();
    if (!enginePage_->IsParsed()) {
        pageInfoLoaded = false;
        LoadPageInfo();
    }
    // The text the page shows, its annotations' (fields' values, comments) included.
    CPDF_TextPage page(enginePage_.get());
    // Added before the parse so that the parse includes it. The result is held in a local that
    // lives until the text has been read, although nothing below names it.
    const AnnotationText annotationText = AddAnnotationText(page, *enginePage_);
    if (!page.ParseTextPage())
        return QString();
    // The callback turns page coordinates into those of the rotated view, so the blocks are
    // ordered as they appear on screen.
    return ReadingOrderText(
        page, [this](double x, double y) { return PDFShape::PageToView(pageBox, rotation, x, y); },
        ReadingMediaBox(*enginePage_));
}

// Being const, it does not build the text page; the caller does that with EnsureTextPage, and
// without one the result is empty. A text page of another class than CPDF_TextPage yields its text
// in the engine's order.
QString DocPage::ReadingTextOfPage() const {
    // The blocks of the page's text in the order a reader takes them.
    if (auto* page = dynamic_cast<CPDF_TextPage*>(textPage.get()))
        return ReadingOrderText(
            *page, [this](double x, double y) { return PDFShape::PageToView(pageBox, rotation, x, y); },
            enginePage_ ? ReadingMediaBox(*enginePage_) : QRectF());
    return textPage ? textPage->GetPageText(0, -1).ToQString() : QString();
}

// ---- queries -------------------------------------------------------------------------------------------------------

void InstallDocPageFactory() {
    // Must run before page widgets are requested from the default factory for them to be of this
    // class. The factory returns a plain new object, so ownership passes to the code that asked
    // for it.
    SetDefaultPageWidgetFactory([](PageWidgetContext& context) -> PageWidget* { return new DocPage(context); });
}
