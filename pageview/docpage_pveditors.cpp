// The page view's side of the text editors: the page-text editor over a text object, new text at
// a click, the font check before editing, the rich-text containers and their editor, the hand-off
// of the text property panel and the caret of the form field being typed in.
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "app/util/textformatting.h"
#include "app/settings/globalsettings.h"
#include "model/decorationobjects.h"
#include "document/editmode.h"
#include "document/pasteplacement.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "pageview/annottextedit.h"
#include "pageview/annottextinspectorbase.h"
#include "pageview/dlgchangefont.h"
#include "pageview/docpage.h"
#include "model/pageundorecord.h"
#include "pageview/rtftextedit.h"
#include "pageview/texteditor.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

namespace {

// Font names pass through this one conversion both when they are stored with SetBaseFont and when
// FindFontForEditing looks them up, so the same QString gives the same key. Characters outside
// Latin-1 do not survive it.
CFX_ByteString Latin1Bytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return CFX_ByteString(bytes.constData(), bytes.size());
}

// A font file loaded into the document as a font for editing, or null: also for a file that
// cannot be read and for outlines that cannot be embedded (CFF), which would be lost on saving.
CPDF_Font* LoadEditingFont(CPDF_Document* document, const QString& path, const QList<sys_font_list_t>* fonts) {
    // An empty path ends here too, so callers can pass on the result of a font search that found
    // nothing without testing it first.
    if (!document || path.isEmpty() || !QFile::exists(path))
        return nullptr;
    sys_font_list_t record;
    record.filePath = path;
    record.objectNumber = -1;
    QFileInfo info(path);
    // completeBaseName cuts at the last dot only: "Some.Font.ttf" is listed as "Some.Font".
    record.family = record.displayName = info.completeBaseName();
    return LoadFontFileData(record, document, fonts);
}

// Zero counts as positive, so the result can replace a matrix entry without ever making it 0.
int Sign(float v) {
    return v < 0 ? -1 : 1;
}

}  // namespace

// ---- editors of the page -----------------------------------------------------------------------------

TextEditor* DocPageBase::GetTextEditor() const {
    // The cast gives null both when no editor is open and when the object is of another type, so
    // callers test the result rather than the member.
    return qobject_cast<TextEditor*>(textEditor);
}

RTFTextEdit* DocPageBase::GetRTFEditor() const {
    return qobject_cast<RTFTextEdit*>(rtfEditor);
}

AnnotTextInspectorBase* DocPageBase::GetTextInspector() {
    if (!textInspector && viewSettings_->Given(DocumentViewSettings::TextPropertyPanel))
        KeepTextInspector(qobject_cast<AnnotTextInspectorBase*>(viewSettings_->TextInspector()));
    return textInspector;
}

void DocPageBase::KeepTextInspector(AnnotTextInspectorBase* panel) {
    if (textInspector == panel)
        return;
    if (textInspector)
        disconnect(textInspector, &QObject::destroyed, this, nullptr);
    textInspector = panel;
    if (panel)
        connect(panel, &QObject::destroyed, this, [this] { textInspector = nullptr; });
}

void DocPageBase::SetInspectorForEditors(AnnotTextInspectorBase* panel) {
    KeepTextInspector(panel);
    if (auto* editor = qobject_cast<AnnotTextEdit*>(annotTextEditor))
        editor->SetInspector(panel);
    else if (TextEditor* editor = GetTextEditor())
        editor->SetInspector(panel);
    else if (RTFTextEdit* editor = GetRTFEditor())
        editor->SetInspector(panel);
}

// The active shape goes before the hovered one. For an active text block the result is its first
// text while index stays that of the block, so shapes[index] is then not the returned shape. When
// nothing fits, the result is null and index is -1.
PDFShape* DocPageBase::GetCurrentShape(int& index) {
    index = -1;
    if (activeIndex >= 0 && activeIndex < shapes.size()) {
        index = activeIndex;
        PDFShape* shape = shapes[activeIndex];
        if (shape->IsTextBlock())
            return static_cast<PDFShape_TextBlock*>(shape)->GetFirstText();
        return shape;
    }
    if (hoverIndex >= 0 && hoverIndex < shapes.size()) {
        index = hoverIndex;
        return shapes[hoverIndex];
    }
    return nullptr;
}

void DocPageBase::RemoveTextBlocks() {
    // Walking backwards keeps the indexes still to be visited valid while entries are taken out.
    for (int i = shapes.size() - 1; i >= 0; --i) {
        if (!shapes[i]->IsTextBlock())
            continue;
        // The active index follows its shape: with 5 active, removing a block at 3 makes it 4. An
        // active block leaves no shape active.
        if (i == activeIndex)
            activeIndex = -1;
        else if (activeIndex > i)
            --activeIndex;
        delete shapes.takeAt(i);
    }
    textBlocksDirty = true;
}

// ---- fonts for editing -------------------------------------------------------------------------------------

CPDF_Font* DocPageBase::FindFontForEditing(const QString& name, bool bold, bool italic, QString& path,
                                           int fontClass) {
    path.clear();
    if (document_) {
        const CFX_ByteString key = Latin1Bytes(name);
        for (CPDF_Font* font : CPDF_DocPageData::FromDocument(document_)->GetFonts()) {
            if (!font->IsLoadedForEditing())
                continue;
            const CFX_ByteString base = font->GetBaseFont();
            if ((!base.IsEmpty() && base == key) || (base.IsEmpty() && font->GetLookupName() == key))
                return font;
        }
    }
    const QList<sys_font_list_t>* fontList = fontSource.Get();
    bold = bold || name.contains(QLatin1String("bold"), Qt::CaseInsensitive);
    italic = italic || name.contains(QLatin1String("italic"), Qt::CaseInsensitive) ||
             name.contains(QLatin1String("oblique"), Qt::CaseInsensitive);
    path = FindInstalledFontFile(fontList, name, bold, italic);
    if (!path.isEmpty())
        return nullptr;
    const QString standard = MapToStandardFontName(name);
    if (!standard.isEmpty())
        path = FindInstalledFontFile(fontList, standard, bold, italic);
    if (!path.isEmpty() || changeFontExact)
        return nullptr;
    // An installed face of the same family class (serif, sans, mono) before the default font.
    const FontClass wanted = fontClass >= 0 ? FontClass(fontClass) : FontClassFromName(name);
    if (wanted != FontClass::Unknown)
        path = FindInstalledFontFileOfClass(name, wanted, bold, italic);
    if (path.isEmpty())
        path = MatchInstalledFontName(fontList, name, bold, italic);
    return nullptr;
}

bool DocPageBase::CheckFontForEditing(PdfShapeText* text) {
    if (!text || !text->GetTextObject())
        return false;
    CPDF_Font* current = text->GetFont();
    if (!changeFont && current && (current->IsType3Font() || current->IsEmbedded()))
        return false;
    if (current && current->IsLoadedForEditing())
        return false;
    const QString displayName = text->GetFontDisplayName();
    // The page's font decides the class of its stand-in: a serif heading stays serif.
    FontClass fontClass = FontClassOfPdfFont(current, text->GetPdfFontName());
    if (fontClass == FontClass::Unknown)
        fontClass = FontClassFromName(displayName);
    QString path;
    CPDF_Font* font = FindFontForEditing(displayName, text->IsBold(), text->IsItalic(), path, int(fontClass));
    const QList<sys_font_list_t>* fontList = fontSource.Get();
    if (!font && !path.isEmpty())
        font = LoadEditingFont(document_, path, fontList);
    // A file whose outlines cannot be embedded gives way to an installed face of the same class,
    // then to the closest installed match, then to the default font, so that the edited text
    // keeps its glyphs in the saved file.
    if (!font && !path.isEmpty() && fontClass != FontClass::Unknown) {
        const QString same =
            FindInstalledFontFileOfClass(text->GetPdfFontName(), fontClass, text->IsBold(), text->IsItalic());
        if (!same.isEmpty() && same != path)
            font = LoadEditingFont(document_, same, fontList);
    }
    if (!font && !path.isEmpty()) {
        const QString match = MatchInstalledFontName(fontList, displayName, text->IsBold(), text->IsItalic());
        if (match != path)
            font = LoadEditingFont(document_, match, fontList);
        if (!font)
            font = LoadEditingFont(document_,
                                   FindInstalledFontFile(fontList, GlobalSettings::GetDefaultFont(GlobalSettings::Instance()),
                                                         text->IsBold(), text->IsItalic()),
                                   fontList);
    }
    if (!font)
        return false;
    // A font that cannot show every character of the text is not taken: the text keeps its font.
    QString reason;
    if (!text->SetFont(font, &reason)) {
        emit showStatusBarMessage(reason);
        return false;
    }
    font->SetBaseFont(Latin1Bytes(displayName));
    const CFX_Matrix m = text->GetMatrix();
    if (std::fabs(m.a) == std::fabs(m.d) && std::fabs(m.b) == std::fabs(m.c)) {
        // The sign stays: a negative size with a turned matrix is upright text.
        double size = text->GetTextObject()->m_TextState.GetFontSize();
        float a = m.a, b = m.b, c = m.c, d = m.d;
        if (a != 0 && std::fabs(a) != 1) {
            size *= std::fabs(a);
            a = float(Sign(a));
            d = float(Sign(d));
        } else if (c != 0 && std::fabs(c) != 1) {
            size *= std::fabs(c);
            c = float(Sign(c));
            b = float(Sign(b));
        }
        text->SetFontSize(size);
        text->SetMatrix(a, b, c, d, m.e, m.f);
    }
    return true;
}

// ---- new text at a click -----------------------------------------------------------------------------------

void DocPageBase::OpenTextEditorAt(const QPointF& point, bool keepPosition, bool noUndo) {
    // The default font is looked up before an object is created, so a missing font ends the call
    // with the page content unchanged, although the selection has already been cleared.
    if (!enginePage_ || !document_)
        return;
    EnsureShapeList();
    ClearSelection();
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString fontName = GlobalSettings::GetDefaultFont(settings);
    CPDF_Font* font = CPDF_DocPageData::FromDocument(document_)->FindAddedFont(Latin1Bytes(fontName), true);
    if (!font) {
        emit canselAllSesions();
        QMessageBox::warning(this, QString(), tr("Error loading default font: ") + fontName);
        return;
    }
    objectsChanged = true;
    const double size = GlobalSettings::GetDefaultFontSize(settings);
    const QColor colour = QColor::fromRgb(QRgb(GlobalSettings::GetDefaultFontColor(settings)));
    auto object = std::make_unique<CPDF_TextObject>();
    object->DefaultStates();
    object->m_TextState.GetModify()->m_FontSize = float(size);
    object->m_TextState.SetFont(font);
    object->SetPosition(0, 0);
    // The matrix takes only the turn that belongs to the page rotation. Its translation stays 0
    // because the position is set later, by MoveTo here or by PasteText.
    std::unique_ptr<CPDF_Array> turn = CreateRotationMatrixArray(rotation);
    const CFX_Matrix m(turn->GetNumberAt(0), turn->GetNumberAt(1), turn->GetNumberAt(2), turn->GetNumberAt(3), 0, 0);
    object->SetTextMatrix(m);
    object->RecalcPositionData();
    // The plain pointer is taken before the move, which empties the unique_ptr. From then on the
    // page's object list owns the object and the shape only refers to it.
    CPDF_PageObject* raw = object.get();
    enginePage_->GetPageObjectList()->Append(std::move(object));
    auto* shape = new PdfShapeText(raw, &pageBox, largeGrips ? 1 : 0, zoom_, rotation);
    shape->SetFontSize(size);
    shape->SetTextColors(colour, colour);
    // Screen coordinates are divided by the zoom, and half the font size is taken off y. At zoom 2
    // and size 12, a click at (200, 100) moves the text to (100, 44). PasteText keeps the position
    // because it places the text itself once its size is known.
    if (!keepPosition)
        shape->MoveTo(QPointF(point.x() / zoom_, point.y() / zoom_ - size / 2));
    // Page objects come first in the list, in content order: the new one follows the last.
    int at = 0;
    // In a list of two page objects, a comment and a text block, the loop stops at 2, in front of
    // the comment.
    while (at < shapes.size() && !shapes[at]->IsAnnotation() && !shapes[at]->IsTextBlock())
        ++at;
    shapes.insert(at, shape);
    SetActiveShape(at, false);
    if (snapToGrid)
        SnapPositionToGrid(at);
    // An earlier editor has to go first, because OpenTextEditorOnShape overwrites the member
    // without deleting what it held.
    if (textEditor) {
        delete textEditor;
        textEditor = nullptr;
    }
    if (!noUndo)
        RecordNewShapes();
    // The editor opens after the press has closed the others; nothing later in this press closes
    // editors, so the just-opened mark only records that the editor is new.
    justOpenedTextEditor = true;
    OpenTextEditorOnShape(shape, false);
    if (!keepPosition) {
        RepaintShape(shape, 15);
        emit changeShapes(pageIndex);
    }
}

void DocPageBase::OpenTextEditorOnShape(PdfShapeText* text, bool fontReplaced) {
    auto* editor = new TextEditor(this);
    editor->SetZoom(zoom_);
    textEditor = editor;
    editor->SetTextObject(text);
    if (auto* page = qobject_cast<DocPage*>(this)) {
        connect(editor, &TextEditor::Exit, page, &DocPage::ExitTextEditor);
        connect(editor, &TextEditor::Update, page, &DocPage::UpdateTextEditor);
        connect(editor, &TextEditor::ShowErrorMessage, page, &DocPage::ShowErrorMessage);
    }
    if (AnnotTextInspectorBase* panel = GetTextInspector())
        editor->SetInspector(panel);
    if (fontReplaced)
        emit changeShapes(pageIndex);
    update();
}

// ---- rich text ------------------------------------------------------------------------------------------------

void DocPageBase::OpenRTFEditorAt(const QPointF& point) {
    if (!enginePage_ || !document_)
        return;
    EnsureShapeList();
    ClearSelection();
    tool = None;
    emit canselAllSesions();
    CloseEditors(false);
    double x = 0, y = 0;
    ScreenToPage(point, x, y);
    const QRectF rect(QPointF(x, y), QSizeF(30, 30));
    std::unique_ptr<CPDF_FormObject> form = CreateDecorationXObject(
        QByteArray("q Q"), nullptr, rect, document_, enginePage_->m_pResources, CPDF_FormObject::kHTML, rotation);
    if (!form)
        return;
    objectsChanged = true;
    if (form->m_GeneralState.IsNull() || form->m_GraphState.IsNull() || form->m_ColorState.IsNull() ||
        form->m_TextState.IsNull())
        form->DefaultStates();
    CPDF_ParseOptions options;
    form->m_pForm->ParseContent(nullptr, nullptr, nullptr, &options);
    form->CalcBoundingBox();
    CPDF_PageObject* raw = form.get();
    enginePage_->GetPageObjectList()->Append(std::move(form));
    auto* shape = new PDFShape_Container(raw, &pageBox, largeGrips ? 1 : 0, zoom_, rotation);
    int at = 0;
    while (at < shapes.size() && !shapes[at]->IsAnnotation() && !shapes[at]->IsTextBlock())
        ++at;
    shapes.insert(at, shape);
    const double size = GlobalSettings::GetDefaultFontSize(GlobalSettings::Instance());
    shape->MoveTo(QPointF(point.x() / zoom_, point.y() / zoom_ - size / 2));
    SetActiveShape(at, false);
    RecordNewShapes();
    RepaintShape(shape, paintMargin);
    auto* editor = new RTFTextEdit(this, shape, document_, rotation);
    rtfEditor = editor;
    connect(editor, &RTFTextEdit::Exit, this, &DocPageBase::ExitRTFTextEditor, Qt::QueuedConnection);
    if (AnnotTextInspectorBase* panel = GetTextInspector())
        editor->SetInspector(panel);
    RepaintShape(shape, 15);
    emit showRTFEditor();
}

void DocPageBase::OpenRTFEditorOnShape(PDFShape* shape) {
    CloseEditors(false);
    if (!enginePage_ || !shape)
        return;
    objectsChanged = true;
    auto* editor = new RTFTextEdit(this, shape, document_, rotation);
    rtfEditor = editor;
    connect(editor, &RTFTextEdit::Exit, this, &DocPageBase::ExitRTFTextEditor, Qt::QueuedConnection);
    if (AnnotTextInspectorBase* panel = GetTextInspector())
        editor->SetInspector(panel);
    if (activeIndex >= 0 && activeIndex < shapes.size())
        RepaintShape(shapes[activeIndex], paintMargin);
    emit showRTFEditor();
}

// The edit is committed while the editor still exists. The member is cleared before the delete, so
// code that runs during destruction finds no editor, and a second queued Exit returns at the first
// test.
void DocPageBase::ExitRTFTextEditor() {
    if (!rtfEditor)
        return;
    CommitUndoRecord(-1, -1);
    QObject* editor = rtfEditor;
    rtfEditor = nullptr;
    delete editor;
    dragAllowed = true;
    emit changeShapes(pageIndex);
    update();
}

// Keeps the same order as ExitRTFTextEditor: commit, clear the member, then delete.
void DocPageBase::ExitAnnotTextEditor() {
    if (!annotTextEditor)
        return;
    CommitUndoRecord(-1, -1);
    QObject* editor = annotTextEditor;
    annotTextEditor = nullptr;
    delete editor;
    dragAllowed = true;
    emit changeShapes(pageIndex);
    update();
}

// ---- the page-text editor ------------------------------------------------------------------------------------

void DocPage::CreatePlainTextEditor() {
    // Editors are closed before activeIndex is tested, so the test sees the index as closing
    // leaves it. A text block is merged into its first text, a rich-text container gets its own
    // editor, a plain text is edited directly, and other shapes open nothing.
    CloseEditors(false);
    if (activeIndex < 0 || activeIndex >= shapes.size())
        return;
    PDFShape* active = shapes[activeIndex];
    bool replaced = false;
    if (editMode == EditText && editTextAsBlocks && active->IsTextBlock()) {
        auto* block = static_cast<PDFShape_TextBlock*>(active);
        QList<int> members;
        block->GetMemberIndexes(&members);
        if (members.isEmpty())
            return;
        const int first = members.first();
        ClearSelection();
        SetActiveShape(first, false);
        // The merge stands between two commits: the flag is down for the one before it and up for
        // the one after it, as UpdateTextEditor raises it for typing.
        undoRecordOpen = false;
        CommitUndoRecord(-1, -1);
        // The pointer is kept because the index may no longer fit once the other members are
        // deleted. The font is then replaced before the merge, so the merge already works with the
        // font the editor will show.
        auto* firstText = static_cast<PdfShapeText*>(shapes.value(first));
        replaced = CheckFontForEditing(firstText);
        block->MergeIntoFirstText();
        undoRecordOpen = true;
        CommitUndoRecord(-1, -1);
        // The first member now holds the merged text and must not be deleted with the others.
        members.removeFirst();
        if (!members.isEmpty()) {
            DeleteShapes(members, true);
            // One undo brings the block back: the deletion and the merge are one step.
            if (!undoStack.empty())
                undoStack.back()->groupCount = 2;
        }
        // Deleting members can shift the list, so the text is found again by its pointer. If it is
        // gone, no editor opens.
        int index = -1;
        for (int i = 0; i < shapes.size(); ++i)
            if (shapes[i] == firstText)
                index = i;
        if (index < 0)
            return;
        SetActiveShape(index, false);
        objectsChanged = true;
        OpenTextEditorOnShape(firstText, replaced);
        return;
    }
    if (active->IsRichTextContainer()) {
        OpenRTFEditorOnShape(active);
        return;
    }
    if (!active->IsText())
        return;
    auto* text = static_cast<PdfShapeText*>(active);
    replaced = CheckFontForEditing(text);
    objectsChanged = true;
    OpenTextEditorOnShape(text, replaced);
}

// Commits first, then detaches the editor and lets the event loop delete it, because the Exit
// signal that leads here comes from the editor itself. Escape ends the sessions instead of
// announcing changed shapes. The text blocks are marked dirty even if no editor was open.
void DocPage::ExitTextEditor(int key) {
    // The typing is one undo step, also when the next press would start afresh.
    if (undoRecordOpen)
        CommitUndoRecord(-1, -1);
    if (textEditor) {
        QObject* editor = textEditor;
        textEditor = nullptr;
        if (auto* closing = qobject_cast<TextEditor*>(editor))
            closing->Detach();
        editor->deleteLater();
        dragAllowed = true;
        if (key == Qt::Key_Escape)
            emit canselAllSesions();
        else
            emit changeShapes(pageIndex);
        update();
    }
    textBlocksDirty = true;
}

// Raising undoRecordOpen is what makes ExitTextEditor commit the typing when the editor closes.
// The repaint covers the editor's area widened by the paint margin.
void DocPage::UpdateTextEditor() {
    undoRecordOpen = true;
    if (QWidget* editor = GetTextEditor())
        update(editor->geometry().adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    objectsChanged = true;
    emit changeShapes(pageIndex);
}

void DocPage::ShowErrorMessage() {
    TextEditor* editor = GetTextEditor();
    if (!editor || !editor->GetTextObject())
        return;
    PdfShapeText* text = editor->GetTextObject();
    if (changeFont) {
        if (CheckFontForEditing(text)) {
            editor->Reload();
            emit changeShapes(pageIndex);
        }
        return;
    }
    const QList<sys_font_list_t>* fontList = fontSource.Get();
    QPointer<DlgChangeFont> dialog = new DlgChangeFont(this);
    dialog->FillFonts(fontList);
    QString path;
    CPDF_Font* found = FindFontForEditing(text->GetFontDisplayName(), text->IsBold(), text->IsItalic(), path);
    dialog->SelectFont(found, path);
    dialog->SetCurrentFontText(text->GetFontDisplayName());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return;
    if (accepted) {
        const QString file = dialog->GetSelectedFont().filePath;
        CPDF_Font* font = LoadEditingFont(document_, file, fontList);
        if (!font && !file.isEmpty())
            QMessageBox::information(this, QString(), tr("The font cannot be embedded; the text keeps its font."));
        if (font) {
            QString reason;
            if (text->SetFont(font, &reason)) {
                font->SetBaseFont(Latin1Bytes(text->GetFontDisplayName()));
                editor->Reload();
                emit changeShapes(pageIndex);
            } else {
                QMessageBox::information(this, QString(), reason);
            }
        }
        if (dialog->SaveOptions())
            emit changeSettings();
    }
    delete dialog;
}

// ---- the form-field caret ------------------------------------------------------------------------------------

void DocPage::UpdateCaret(const QRect& rect, bool visible) {
    // The old caret's area is repainted before caretLine is overwritten, or a trace of the caret
    // could stay behind. With no caret yet, the empty rectangle repaints nothing.
    update(caretLine.toLine().isNull() ? QRect() : QRect(caretLine.p1().toPoint(), caretLine.p2().toPoint())
                                                       .normalized()
                                                       .adjusted(-50, -50, 50, 50));
    if (caretVisible)
        caretVisible = false;
    caretRect = rect;
    // The caret is the left edge of the rectangle. An edge from (10, 20) to (10, 40) gives a
    // repaint area from (-40, -30) to (60, 90).
    caretLine = QLineF(QPointF(rect.left(), rect.top()), QPointF(rect.left(), rect.bottom()));
    caretVisible = visible;
    const QRect area = QRect(caretLine.p1().toPoint(), caretLine.p2().toPoint()).normalized().adjusted(-50, -50, 50, 50);
    update(area);
    if (visible) {
        // A running timer is kept when the caret moves, so repeated calls do not stack timers. The
        // caret is on for half a second and off for the next.
        if (!caretTimer) {
            caretTimer = new QTimer(this);
            caretTimer->setInterval(500);
            connect(caretTimer, &QTimer::timeout, this, &DocPage::UpdateCaretTimer);
            caretTimer->start();
        }
    } else if (caretTimer) {
        // The timer must stop with the caret, as its next tick would turn caretVisible on again.
        caretTimer->stop();
        caretTimer->deleteLater();
        caretTimer = nullptr;
    }
}

// update only schedules the painting, so the paint that follows already sees the flag toggled
// below.
void DocPage::UpdateCaretTimer() {
    update(QRect(caretLine.p1().toPoint(), caretLine.p2().toPoint()).normalized().adjusted(-50, -50, 50, 50));
    caretVisible = !caretVisible;
}

// ---- the editors in the event flow ------------------------------------------------------------------------------

bool DocPageBase::HandleTextToolPress(const QPoint& pos) {
    // True means the press is used up by opening an editor.
    if (tool == AddText) {
        CloseEditors(false);
        OpenTextEditorAt(pos, false, false);
        return true;
    }
    if (tool == AddRichText) {
        OpenRTFEditorAt(pos);
        return true;
    }
    // With another tool the press closes the open editor and still returns false, so the caller
    // can go on handling it.
    if (textEditor || rtfEditor)
        CloseEditors(false);
    return false;
}

bool DocPage::HandleEditorDoubleClick() {
    // Relies on the order of the edit modes: those after EditForms do not open an editor by double
    // click.
    if (editMode > EditForms || tool != None || activeIndex < 0 || activeIndex >= shapes.size())
        return false;
    PDFShape* shape = shapes[activeIndex];
    if (!shape->IsText() && !shape->IsRichTextContainer() && !shape->IsTextBlock())
        return false;
    CreatePlainTextEditor();
    return true;
}

// ---- pasted text ----------------------------------------------------------------------------------------------------

int DocPageBase::PasteText(const QString& text) {
    // Blanks around the text are ignored for the test only; PasteTextObject receives the text as
    // it was pasted.
    if (LooksLikeUrl(text.trimmed()))
        return PasteTextObject(text);
    LoadShapes();
    if (!enginePage_)
        return 2;
    EnsureShapeList();
    ClearSelection();
    tool = None;
    emit canselAllSesions();
    OpenTextEditorAt(QPointF(), true, false);
    TextEditor* editor = GetTextEditor();
    // OpenTextEditorAt returns without opening an editor when the default font cannot be found.
    if (!editor || !editor->GetTextObject())
        return 2;
    editor->InsertText(text);
    PdfShapeText* shape = editor->GetTextObject();
    const QRect r = shape->GetRect();
    const QPointF cursor = QPointF(mapFromGlobal(QCursor::pos())) / zoom_;
    // The rectangle is measured after InsertText, since the size depends on the text, and is
    // divided by the zoom for the placement.
    const QPointF target = PastePosition(QSizeF(r.width() / zoom_, r.height() / zoom_), cursor,
                                         QSizeF(GetPageWidth(), GetPageHeight()), zoom_);
    // The target is the centre of the text, so half its size is taken off: a target of (300, 200)
    // and a rectangle of 100 by 20 give a move of (250, 190).
    shape->MoveByScreenDelta(target - QPointF(r.width() / 2, r.height() / 2));
    const int index = shapes.indexOf(shape);
    SetActiveShape(index, false);
    RepaintShape(shape, paintMargin);
    emit changeShapes(pageIndex);
    // The editor served only to insert the text. It is deleted here without ExitTextEditor, and
    // the pasted text stays behind as the active shape.
    QObject* old = textEditor;
    textEditor = nullptr;
    delete old;
    return 2;
}
