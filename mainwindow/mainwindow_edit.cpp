// The Edit menu on the current document: undo and redo, the object clipboard (cut, copy and the
// paste choice between an outside image, copied objects and text), delete, select all, paint
// order, alignment, fit to page and layers of the selection; and the editing modes a paste or a
// menu chooses.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>

#include "app/util/messagebox.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "engine/page/cpdf_pageobject.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"

// ---- editing modes -----------------------------------------------------------------------------------

void MainWindow::CheckModeAction(QAction* chosen) {
    // The loop sets the state of each listed action, so choosing one unchecks the rest.
    // actionEdit_Forms also checks actionEdit_Forms_2, but not the other way round: passing
    // actionEdit_Forms_2 would leave the first one unchecked, which is why its slot forwards to
    // the other.
    for (QAction* action : {ui->actionEdit_Document, ui->actionEdit_Text, ui->actionEdit_Images,
                            ui->actionEdit_Vector_Images, ui->actionEdit_Forms, ui->actionEdit_Forms_2,
                            ui->actionHand_Tool, ui->actionSelect_Text, ui->actionTake_Snapshot})
        action->setChecked(action == chosen ||
                           (chosen == ui->actionEdit_Forms && action == ui->actionEdit_Forms_2));
}

// The mode goes to both the tab widget and the current document, because readers of the mode such
// as CaptureEnablingState ask the document when there is one and the tab widget otherwise. With no
// document the choice is still kept in the tab widget.
void MainWindow::ChooseEditMode(int mode, QAction* action) {
    m_docTab->SetEditMode(mode);
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetEditMode(mode);
    CheckModeAction(action);
    // The status text and the enabling rules both depend on the mode, so they are recomputed after
    // it has been set. Without a tab there is no page to describe.
    if (m_docTab->currentIndex() >= 0)
        changePage();
}

void MainWindow::on_actionEdit_Text_triggered() {
    ChooseEditMode(EditText, ui->actionEdit_Text);
}

void MainWindow::on_actionEdit_Images_triggered() {
    ChooseEditMode(EditImages, ui->actionEdit_Images);
}

void MainWindow::on_actionEdit_Vector_Images_triggered() {
    ChooseEditMode(EditVectorImages, ui->actionEdit_Vector_Images);
}

void MainWindow::on_actionEdit_Forms_triggered() {
    ChooseEditMode(EditForms, ui->actionEdit_Forms);
}

void MainWindow::on_actionEdit_Forms_2_triggered() {
    on_actionEdit_Forms_triggered();
}

// Moves to the given mode unless the current one already is that mode or EditAllObjects, which is
// left alone. Only EditText and EditForms lead to a switch; another value changes nothing.
void MainWindow::EnsureEditMode(int mode) {
    QPDFDocument* doc = CurrentDocument();
    const int current = doc ? doc->GetEditMode() : m_docTab->GetEditMode();
    if (current == EditAllObjects || current == mode)
        return;
    if (mode == EditText)
        on_actionEdit_Text_triggered();
    else if (mode == EditForms)
        on_actionEdit_Forms_triggered();
}

// ---- object clipboard -----------------------------------------------------------------------------------

void MainWindow::WatchDocumentClipboard(QPDFDocument* doc) {
    // This runs at every tab change, so the same document comes by many times.
    // Qt::UniqueConnection keeps one connection per signal; without it a single copy request would
    // run its slot once for each earlier visit to the tab.
    if (!doc)
        return;
    connect(doc, &QPDFDocument::signalCopy, this, &MainWindow::DocumentCopyRequested, Qt::UniqueConnection);
    connect(doc, &QPDFDocument::signalCut, this, &MainWindow::DocumentCutRequested, Qt::UniqueConnection);
    connect(doc, &QPDFDocument::signalPaste, this, &MainWindow::DocumentPasteRequested, Qt::UniqueConnection);
    // Copied objects still refer to their source document: closing any document empties the
    // clipboard.
    connect(doc, &QObject::destroyed, this, &MainWindow::ClearObjectClipboard, Qt::UniqueConnection);
}

// As the slot for destroyed it doesn't learn which document went away, so the records are dropped
// even if they came from another one.
void MainWindow::ClearObjectClipboard() {
    m_objectClipboard.clear();
}

// The system clipboard is emptied first, so that an older outside image or text can't win over the
// new objects in PasteIntoDocument. Both clipboards are emptied even without a document. Clearing
// after the copy instead would also throw away the records just collected.
void MainWindow::CopyToObjectClipboard(QPDFDocument* doc, bool cut) {
    QApplication::clipboard()->clear();
    ClearObjectClipboard();
    if (!doc)
        return;
    if (cut)
        doc->CutSelection(m_objectClipboard);
    else
        doc->CopySelection(m_objectClipboard);
}

// sender() gives the document that emitted the signal, which needn't be the current one. It is
// valid only while a signal is being delivered: a direct call would give null here and merely
// empty both clipboards.
void MainWindow::DocumentCopyRequested() {
    CopyToObjectClipboard(qobject_cast<QPDFDocument*>(sender()), false);
    ApplyEnablingRules();
}

void MainWindow::DocumentCutRequested() {
    CopyToObjectClipboard(qobject_cast<QPDFDocument*>(sender()), true);
    ApplyEnablingRules();
}

// Pastes at the mouse and ignores the returned kind, so unlike PasteAndChooseMode it leaves the
// editing mode to the document. The target is the current document, not the sender.
void MainWindow::DocumentPasteRequested() {
    PasteIntoDocument(false, {}, true);
    ApplyEnablingRules();
}

// Returns the kind of paste for PasteAndChooseMode: -1 when there is no document or nothing to
// paste, 0 for an image that needs no mode change, 1 for general objects, 2 when text is among
// them, 3 for annotations alone. The text branch passes on whatever PasteText returns.
int MainWindow::PasteIntoDocument(bool toPages, const QList<int>& pages, bool atMouse) {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return -1;
    QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard->text();
    const QImage image = clipboard->image();
    const bool owned = clipboard->ownsClipboard();
    // Text is pasted only when there is no image and the copied objects don't take precedence,
    // which they do while this application owns the clipboard. Example: three objects were copied
    // here, then a word in another program; ownership is gone, so the word is pasted and the three
    // records stay unused.
    if (image.isNull() && !text.isEmpty() && !(!m_objectClipboard.isEmpty() && owned))
        return doc->PasteText(text, toPages, pages);
    // A picture copied in another program wins over copied objects.
    if ((!image.isNull() && !owned) || m_objectClipboard.isEmpty()) {
        // A null image can get here only when the object clipboard is empty and there is no text
        // either, so all three sources have been ruled out.
        if (image.isNull()) {
            ShowMessageBox(tr("The clipboard doesn't contain any data"));
            return -1;
        }
        doc->PasteImage(image, toPages, pages);
        return doc->GetEditMode() != EditAllObjects ? 1 : 0;
    }
    doc->PasteObjects(m_objectClipboard, toPages, pages, !atMouse);
    // One text object is enough for kind 2, whatever else was copied. Examples: a path and a text
    // give 2, a path and an annotation give 1, two annotations give 3. A record's annotation is
    // looked at only if it has no page object.
    int kind = 1;
    bool pageObject = false, annotation = false;
    for (const PageCopyRecord& record : m_objectClipboard) {
        if (record.object) {
            pageObject = true;
            if (record.object->IsText())
                kind = 2;
        } else if (record.annotation) {
            annotation = true;
        }
    }
    return annotation && !pageObject ? 3 : kind;
}

void MainWindow::PasteAndChooseMode(bool atMouse) {
    switch (PasteIntoDocument(false, {}, atMouse)) {
    case 1:
        // Copied objects give 1 in whatever mode the document is, so the mode is checked here
        // again to avoid choosing EditAllObjects twice.
        if (QPDFDocument* doc = CurrentDocument(); doc && doc->GetEditMode() != EditAllObjects)
            on_actionEdit_Document_triggered();
        break;
    case 2:
        EnsureEditMode(EditText);
        break;
    case 3:
        EnsureEditMode(EditForms);
        break;
    default:
        break;
    }
    // The rules read the editing mode, so they are applied after the switch above. A failed paste
    // gets here too.
    ApplyEnablingRules();
    m_docTab->ResetInteractionState();
}

// ---- Edit menu ---------------------------------------------------------------------------------------------

void MainWindow::on_actionUndo_triggered() {
    m_docTab->Undo();
    ApplyEnablingRules();
}

void MainWindow::on_actionRedo_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->Redo();
    ApplyEnablingRules();
}

void MainWindow::on_actionCut_triggered() {
    // The menu slots name the current document themselves, since sender() would be the action here
    // and not a document.
    CopyToObjectClipboard(CurrentDocument(), true);
    ApplyEnablingRules();
}

void MainWindow::on_actionCopy_triggered() {
    CopyToObjectClipboard(CurrentDocument(), false);
    ApplyEnablingRules();
}

void MainWindow::on_actionPaste_triggered() {
    // From the keyboard inside a page the objects land at the mouse; from the window itself at
    // the place they were copied from.
    QWidget* focus = QApplication::focusWidget();
    // Any focused widget other than the window counts as being inside a page. With no focus widget
    // at all, the objects go to the place they were copied from.
    PasteAndChooseMode(focus && focus != this);
}

void MainWindow::on_actionPasteAtCopyPosition_triggered() {
    PasteAndChooseMode(false);
}

void MainWindow::on_actionDelete_Object_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->DeleteObject(false, false);
    ApplyEnablingRules();
}

void MainWindow::on_actionSelect_All_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SelectAll();
}

void MainWindow::on_actionSet_Fit_to_Page_Shape_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetFitToPageShape();
}

void MainWindow::on_actionSet_layer_to_selected_objects_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetLayerToSelectedObjects();
}

// Moving an object in the paint order changes whether it can go further back or forward, so the
// rules are applied again afterwards and CaptureEnablingState asks the document for its new order
// state.
void MainWindow::ArrangeSelection(PaintOrder where) {
    if (QPDFDocument* doc = CurrentDocument()) {
        switch (where) {
            case PaintOrder::SendToBack:
                doc->SendToBack();
                break;
            case PaintOrder::BringToFront:
                doc->BringToFront();
                break;
            case PaintOrder::SendBackward:
                doc->SendBackward();
                break;
            case PaintOrder::BringForward:
                doc->BringForward();
                break;
        }
    }
    ApplyEnablingRules();
}

void MainWindow::on_actionSend_to_Back_triggered() {
    ArrangeSelection(PaintOrder::SendToBack);
}

void MainWindow::on_actionBring_to_Front_triggered() {
    ArrangeSelection(PaintOrder::BringToFront);
}

void MainWindow::on_actionBring_Forward_triggered() {
    ArrangeSelection(PaintOrder::BringForward);
}

// The align actions all come through here, so the check for a missing document stands in one
// place. The switch has no default, which lets a compiler warn when a new Alignment value is not
// handled.
void MainWindow::AlignSelection(Alignment how) {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    switch (how) {
        case Alignment::Left:
            doc->SetAlignLeft();
            break;
        case Alignment::Right:
            doc->SetAlignRight();
            break;
        case Alignment::Top:
            doc->SetAlignTop();
            break;
        case Alignment::Bottom:
            doc->SetAlignBottom();
            break;
        case Alignment::CenterHorizontal:
            doc->SetAlignCenterHorizontal();
            break;
        case Alignment::CenterVertical:
            doc->SetAlignCenterVertical();
            break;
    }
}

void MainWindow::on_actionAlign_Left_triggered() {
    AlignSelection(Alignment::Left);
}

void MainWindow::on_actionAlign_Right_triggered() {
    AlignSelection(Alignment::Right);
}

void MainWindow::on_actionAlign_Top_triggered() {
    AlignSelection(Alignment::Top);
}

void MainWindow::on_actionAlign_Bottom_triggered() {
    AlignSelection(Alignment::Bottom);
}

void MainWindow::on_actionAlign_Center_Horizontal_triggered() {
    AlignSelection(Alignment::CenterHorizontal);
}

void MainWindow::on_actionAlign_Center_Vertical_triggered() {
    AlignSelection(Alignment::CenterVertical);
}
