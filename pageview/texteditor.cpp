/*
 * Turns the characters of a text object into an editable document and feeds edits back into that
 * object. PlainTextEdit loads the character boxes as named images; the name is the key under which
 * advances and codes keep a character's page-unit step and font code. An edit reaches TextEditor
 * through the Changed signal, and TextEditor then resizes itself, hands the collected character
 * items to the object and emits Update. Both classes hold an updating flag that blocks this path
 * while a document is being built. Typing needs a text object, because InsertChar takes font, size
 * and scale from it.
 */
#include "pageview/texteditor.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_pageobject.h"
#include "pageview/annottextinspectorbase.h"

namespace {

// Rounds to the nearest whole pixel, with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int Round(double v) {
    return int(std::lround(v));
}

// The character an image name stands for: its first character.
QChar NameChar(const QString& name) {
    return name.isEmpty() ? QChar() : name.at(0);
}

}  // namespace

// Both pens are translucent, so page content under the frame stays visible. With inset 1, a 100 x
// 40 rectangle gives a white outline rectangle of 98 x 38 and a blue one of 96 x 36.
void PaintEditorOutline(QWidget* widget, const QRect& rect, int inset) {
    QPainter painter(widget);
    painter.setBrush(Qt::NoBrush);
    const QRect r = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(QColor(255, 255, 255, 80), 2));
    painter.drawRect(r);
    painter.setPen(QPen(QColor(0, 0, 255, 75), 2));
    painter.drawRect(r.adjusted(1, 1, -1, -1));
}

// ---- PlainTextEdit ----------------------------------------------------------------------------------

PlainTextEdit::PlainTextEdit(QWidget* parent) : QTextEdit(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // Wrapping has to stay off: GetCharItems takes a character's line from its block number, so a
    // visually wrapped line would be written back at the wrong height.
    setWordWrapMode(QTextOption::NoWrap);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setFrameStyle(0);
    setLineWidth(0);
    setFrameShape(QFrame::NoFrame);
    // Without a document margin, pixel 0 of a block is the left edge of the text, which is what
    // the width sums in this class count from.
    document()->setDocumentMargin(0);
    setCursorWidth(2);
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Alpha 5 of 255 leaves the selection background almost invisible.
        p.setColor(group, QPalette::Highlight, QColor(65, 139, 212, 5));
        p.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(p);
    connect(document(), &QTextDocument::contentsChange, this, &PlainTextEdit::contentsChange);
    connect(this, &QTextEdit::textChanged, this, &PlainTextEdit::textChanged);
}

// The flag silences textChanged during the load, so a load leads to at most one Changed signal,
// sent at the end when the object has characters.
void PlainTextEdit::SetTextObject(PdfShapeText* shape, double z) {
    text = shape;
    zoom = z;
    updating = true;
    LoadFromTextObject(-1);
    ensureCursorVisible();
    updating = false;
    if (text && text->CountChars() > 0)
        emit Changed();
}

// The image is registered under its name before the insertion that refers to it. Names have to be
// unique in the document, because two images with one name would share the pixel data, the advance
// and the code. The width is raised to at least 1, so a zero or negative width still gives a
// character the caret can step over.
void PlainTextEdit::InsertCharImage(QTextCursor& cursor, const QString& name, int width) {
    width = std::max(1, width);
    QImage image(width, lineHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(width);
    format.setHeight(lineHeight);
    cursor.insertImage(format);
}

// Appends at the current cursor without clearing first; Reload empties the document and both maps
// before calling this. With a negative position the cursor stays behind the last character.
void PlainTextEdit::LoadFromTextObject(int position) {
    if (!text || !text->GetTextObject())
        return;
    CPDF_TextObject* object = text->GetTextObject();
    const QVector<QRectF> boxes = text->GetCharRects(nullptr, false);
    textMatrix = object->GetTextMatrix();
    xScale = std::fabs(textMatrix.GetXUnit());
    yScale = std::fabs(textMatrix.GetYUnit());
    fontSize = object->m_TextState.GetFontSize();
    if (textMatrix.a == -1 && textMatrix.d == -1 && fontSize < 0) {
        // Text written upside down with a negative size is the same text upright.
        fontSize = std::fabs(fontSize);
        // Local values and object are changed together. If the size stayed at -12, a scale and
        // zoom of 1 would give a line height of -12, which the minimum below would turn into 10.
        textMatrix.a = textMatrix.d = 1;
        text->SetMatrix(1, textMatrix.b, textMatrix.c, 1, textMatrix.e, textMatrix.f);
        text->SetFontSize(fontSize);
    }
    // Size 12 with scale 1 and zoom 1.5 gives 18 pixels; smaller results than 10 are raised to 10
    // so that a line stays usable.
    lineHeight = Round(yScale * fontSize * zoom);
    if (lineHeight <= 10)
        lineHeight = 10;
    const QVector<float>& xs = text->GetCharX();
    const QList<QString>& texts = text->GetCharTexts();
    const QVector<uint32_t>& charCodes = text->GetCharCodes();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat first = cursor.blockFormat();
    // Later blocks get their fixed height in InsertLineBreak; the first block already exists and
    // has to be set here.
    first.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(first);
    // h is the left edge of the current line in page units and pixel the sum of the image widths
    // placed in it so far. Both restart at a line break.
    double h = boxes.isEmpty() ? text->GetRectF().left() : boxes.first().left();
    int pixel = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF& box = boxes[i];
        // A different top marks a new line. The gap beyond one line height becomes the block's top
        // margin: tops 100 and 120 at zoom 1 with line height 12 leave 20 - 12 = 8 pixels.
        if (i > 0 && box.top() != boxes[i - 1].top()) {
            InsertLineBreak(Round((box.top() - boxes[i - 1].top()) * zoom - lineHeight), 0);
            // InsertLineBreak works on the widget's own cursor, so the local copy is fetched again
            // behind the new block. The edit block belongs to the document, so endEditBlock on
            // this copy still closes it.
            cursor = textCursor();
            pixel = 0;
            h = box.left();
        }
        int width = std::max(2, Round(box.width() * zoom));
        // The last character of a line advances by its glyph width (the box is whole units wide).
        const uint32_t code = i < charCodes.size() ? charCodes[i] : 0;
        // Glyph widths count in thousandths of the font size: width 500 at size 12 and scale 1
        // advances 6 units. Without a code, or with a result that is not positive, the box width
        // is used.
        double advance = code ? object->GetCharWidth(code) * std::fabs(fontSize) / 1000 * xScale : box.width();
        if (advance <= 0)
            advance = box.width();
        const bool next = i + 1 < boxes.size() && boxes[i + 1].top() == box.top();
        if (next && i + 1 < xs.size()) {
            advance = (xs[i + 1] - xs[i]) * xScale;
            if (text->GetRotation() != 0)
                width = Round(advance * zoom);
            else
                width = Round((boxes[i + 1].left() - h) * zoom) - pixel;
        }
        QChar c = i < texts.size() && !texts[i].isEmpty() ? texts[i].at(0) : QChar(' ');
        // The running index keeps repeated letters apart, as in "a 0" and "a 1"; NameChar later
        // reads the letter back from the front.
        const QString name = QString(c) + QLatin1Char(' ') + QString::number(i);
        InsertCharImage(cursor, name, width);
        // Uses the same minimum as InsertCharImage, so that the sum matches what was really
        // inserted.
        pixel += std::max(1, width);
        advances[name] = advance > 1 ? advance : 1;
        codes[name] = int(code);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    if (position >= 0) {
        QTextCursor c = textCursor();
        // The character count includes the closing paragraph separator, so the last valid position
        // is one less: five images give a count of 6 and a highest position of 5.
        c.setPosition(std::min(position, document()->characterCount() - 1));
        setTextCursor(c);
    }
}

// The cursor position is read before clear, which would reset it. The maps are emptied because the
// load numbers its names from 0 again. No Changed signal is sent, so the caller has to write back
// itself.
void PlainTextEdit::Reload() {
    updating = true;
    const int position = textCursor().position();
    clear();
    advances.clear();
    codes.clear();
    LoadFromTextObject(position);
    updating = false;
}

// Walks the fragments of the cursor's block and stops counting at the cursor. The exact advances
// go into the result and the rounded image widths into the parameter; InsertChar compares the two
// to find the rounding error so far.
double PlainTextEdit::GetAdvanceBeforeCursor(int& widths) const {
    widths = 0;
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int column = cursor.positionInBlock();
    double sum = block.blockFormat().leftMargin() / zoom;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.position() - block.position() >= column)
            continue;
        const QTextImageFormat format = fragment.charFormat().toImageFormat();
        if (!format.isValid())
            continue;
        // A fragment of images holds one image per character.
        const int count = std::min(fragment.length(), column - (fragment.position() - block.position()));
        for (int k = 0; k < count; ++k) {
            QTextCursor c(document());
            // A cursor's charFormat describes the character before it, hence the position one
            // further on. GetCharItems and createMimeDataFromSelection rely on the same offset.
            c.setPosition(fragment.position() + k + 1);
            const QTextImageFormat f = c.charFormat().toImageFormat();
            sum += advances.value(f.name());
            widths += int(f.width());
        }
    }
    return sum;
}

// Looks up the font code, works out the advance in page units, then chooses a pixel width that
// keeps the line in step with the exact advances. Without a text object, font or code, nothing is
// inserted.
int PlainTextEdit::InsertChar(QChar c) {
    if (c.unicode() == 0 || !text || !text->GetTextObject())
        return 0;
    CPDF_TextObject* object = text->GetTextObject();
    CPDF_Font* font = object->m_TextState.GetFont();
    const uint32_t code = font ? font->CharCodeFromUnicode(wchar_t(c.unicode())) : 0;
    if (code == 0) {
        if (reportMissingGlyph)
            emit ShowErrorMessage();
        return 0;
    }
    QTextCursor cursor = textCursor();
    // A count of 1 means just the closing separator, so the document is empty and its first line
    // has to start at the top again.
    if (document()->characterCount() == 1) {
        QTextBlockFormat format = cursor.blockFormat();
        format.setTopMargin(0);
        cursor.setBlockFormat(format);
    }
    const CPDF_TextStateData* state = object->m_TextState.GetObject();
    double g = object->GetCharWidth(code) * xScale * fontSize / 1000;
    if (state) {
        // Word spacing goes on top of the character spacing and applies to the space character
        // alone.
        if (c.unicode() == 32)
            g += state->m_WordSpace;
        g += state->m_CharSpace;
    }
    const int m = Round(g * zoom);
    int p = 0;
    const double s = GetAdvanceBeforeCursor(p);
    // Rounding errors are spread over the line: the image ends where the exact advance ends.
    const int r = Round(g * zoom + s * zoom - p);
    const int width = (r >= m - 1 && r <= m + 1) ? r : m;
    if (width <= 0)
        return 0;
    // Deleting a character leaves its map entry, so the map size does not fall back to a number
    // already in use. The kept entry also serves a character brought back by undo.
    const QString name = QString(c) + QLatin1Char(' ') + QString::number(advances.size());
    // Both maps have to be filled before the image goes in: the insertion can raise textChanged at
    // once, and the write-back that follows reads them through GetCharItems.
    advances[name] = g;
    codes[name] = int(code);
    InsertCharImage(cursor, name, width);
    setTextCursor(cursor);
    return 0;
}

void PlainTextEdit::InsertLineBreak(int top, int left) {
    QTextBlockFormat format;
    format.setLeftMargin(left);
    // The margin is at least a sixth of the line height, also for lines that overlap: top -3 with
    // line height 24 becomes 4.
    format.setTopMargin(std::max(top, lineHeight / 6));
    format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor cursor = textCursor();
    cursor.insertBlock(format);
    setTextCursor(cursor);
}

void PlainTextEdit::InsertText(const QString& value) {
    updating = true;
    QTextCursor cursor = textCursor();
    // One edit block makes the whole text a single undo step, and the flag leaves one Changed
    // signal at the end in place of one per character.
    cursor.beginEditBlock();
    setTextCursor(cursor);
    for (const QChar c : value) {
        if (c.unicode() == 10)
            InsertLineBreak(lineHeight / 3, 0);
        else if (c.unicode() != 13)
            InsertChar(c);
    }
    cursor = textCursor();
    cursor.endEditBlock();
    updating = false;
    emit Changed();
}

// Rebuilds the positions from the document. x adds up the stored advances, not the image widths,
// so pixel rounding does not reach the text object. y is 0 on the first line and falls downwards:
// with line height 18, a second-line margin of 6 and zoom 1.5 it is -(18 + 6) / 1.5 = -16.
QVector<CharItem> PlainTextEdit::GetCharItems() const {
    QVector<CharItem> items;
    double margins = 0, firstMargin = 0;
    int line = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++line) {
        const QTextBlockFormat bf = block.blockFormat();
        if (line == 0)
            firstMargin = bf.topMargin();
        margins += bf.topMargin();
        const float y = float(-(lineHeight * line + margins - firstMargin) / zoom);
        double x = bf.leftMargin() / zoom;
        // The block length includes its separator, which is left out here; an empty line therefore
        // yields no item.
        for (int pos = block.position(); pos < block.position() + block.length() - 1; ++pos) {
            QTextCursor c(document());
            c.setPosition(pos + 1);
            const QTextImageFormat f = c.charFormat().toImageFormat();
            if (!f.isValid())
                continue;
            const QString name = f.name();
            CharItem item;
            item.x = float(x);
            item.y = y;
            item.code = uint32_t(codes.value(name));
            item.unicode = NameChar(name).unicode();
            items.append(item);
            x += advances.value(name);
        }
    }
    return items;
}

void PlainTextEdit::textChanged() {
    if (!updating)
        emit Changed();
}

void PlainTextEdit::contentsChange(int position, int charsRemoved, int charsAdded) {
    (void)charsAdded;
    if (updating || charsRemoved <= 0)
        return;
    const QTextBlock block = document()->findBlock(position);
    // A line emptied by a deletion joins the next line; the document is changed once the
    // current change is finished.
    if (block.isValid() && block.length() == 1)
        QTimer::singleShot(0, this, &PlainTextEdit::JoinEmptiedLine);
}

// Runs from the event loop, so the cursor may have moved or the line may have been filled since.
// The test is repeated, and deleting the separator pulls the next line up. An empty last line
// stays.
void PlainTextEdit::JoinEmptiedLine() {
    QTextCursor cursor = textCursor();
    if (cursor.block().length() != 1 || !cursor.block().next().isValid())
        return;
    cursor.deleteChar();
    setTextCursor(cursor);
}

// Printable keys become images through InsertChar and do not reach QTextEdit, which would insert
// real text. Keys pressed with Ctrl alone, and special keys such as arrows and Backspace, go on to
// QTextEdit, apart from Return, Enter and Tab.
void PlainTextEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool special = key >= Qt::Key_Escape && key <= Qt::Key_F35;
    if (!special && event->modifiers() != Qt::ControlModifier) {
        const QString t = event->text();
        if (!t.isEmpty() && t.at(0).unicode() >= 32) {
            reportMissingGlyph = true;
            InsertChar(t.at(0));
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QTextCursor cursor = textCursor();
        // A break at the very start would leave an empty first line, which produces no character
        // item; the space gives that line one.
        if (cursor.blockNumber() == 0 && cursor.positionInBlock() == 0)
            InsertChar(QChar(' '));
        InsertLineBreak(lineHeight / 3, 0);
        event->accept();
        return;
    }
    if (key == Qt::Key_Tab) {
        for (int i = 0; i < 8; ++i)
            InsertChar(QChar(' '));
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void PlainTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = event->commitString();
    if (!committed.isEmpty()) {
        const bool report = reportMissingGlyph;
        // Reporting is off just for this insertion and then goes back to its former state.
        reportMissingGlyph = false;
        InsertChar(committed.at(0));
        reportMissingGlyph = report;
    }
    event->accept();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    // A pasted text could otherwise raise one message for each character the font lacks.
    const bool report = reportMissingGlyph;
    reportMissingGlyph = false;
    InsertText(source->text());
    reportMissingGlyph = report;
}

// The document holds image placeholders, so the text is rebuilt from the image names. Breaks
// before the first character are dropped: a selection of break, a, b, break, c gives "ab", a line
// feed and "c".
QMimeData* PlainTextEdit::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    if (end <= start)
        return data;
    QString out;
    for (int pos = start; pos < end; ++pos) {
        const QChar c = document()->characterAt(pos);
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            if (!out.isEmpty())
                out += QLatin1Char('\n');
            continue;
        }
        QTextCursor at(document());
        at.setPosition(pos + 1);
        const QTextImageFormat f = at.charFormat().toImageFormat();
        if (f.isValid())
            out += NameChar(f.name());
    }
    data->setText(out);
    return data;
}

// ---- TextEditor ---------------------------------------------------------------------------------------

TextEditor::TextEditor(QWidget* pageView) : QWidget(pageView) {
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
}

TextEditor::~TextEditor() = default;

void TextEditor::SetTextObject(PdfShapeText* shape) {
    text = shape;
    Open();
    if (!updating)
        FitAndWriteBack();
}

// Creates the inner editor, places it over the object and loads it. The flag holds back the
// Changed signal of the load; SetTextObject does the first write-back afterwards.
void TextEditor::Open() {
    if (!text)
        return;
    updating = true;
    edit = new PlainTextEdit(this);
    connect(edit, &PlainTextEdit::Changed, this, &TextEditor::textPlainChanged);
    connect(edit, &PlainTextEdit::ShowErrorMessage, this, &TextEditor::showErrorMessage);
    const QRectF r = text->GetRectF();
    const double z = zoom;
    // An empty object has its top edge moved by a quarter of the font size, for example 3 units at
    // size 12.
    const int b = text->CountChars() > 0 ? 0 : int(std::fabs(text->GetTextObject()->m_TextState.GetFontSize()) / 4);
    frame = QRectF(QPointF(r.left() * z, (r.top() + b) * z), QPointF(r.right() * z, r.bottom() * z))
                .adjusted(-5, -5, 5, 5);
    setGeometry(frame.toRect());
    edit->setGeometry(4, 4, int(frame.width()), int(frame.height()));
    show();
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    edit->SetTextObject(text, z);
    edit->document()->setModified(false);
    // The load itself must not be undoable, or Undo would empty the document.
    edit->document()->clearUndoRedoStacks();
    update();
    updating = false;
}

// Does nothing after Detach, since text is null then. A document of 100 x 20 gives an inner editor
// of 105 x 35 and a frame of 110 x 35. Update is sent last, when the object already has its new
// characters.
void TextEditor::FitAndWriteBack() {
    if (updating || !edit || !text)
        return;
    QTextDocument* document = edit->document();
    document->adjustSize();
    const QSizeF s = document->size();
    edit->resize(int(s.width()) + 5, int(s.height()) + 15);
    resize(int(s.width()) + 10, int(s.height()) + 15);
    text->SetCharItems(edit->GetCharItems(), true);
    emit Update();
}

void TextEditor::InsertText(const QString& value) {
    // Switched off first, because the inner editor signals each missing glyph during the
    // insertion.
    reportMissingGlyphs = false;
    if (edit)
        edit->InsertText(value);
}

void TextEditor::Reload() {
    if (!edit)
        return;
    edit->Reload();
    // Called directly because the inner Reload sends no Changed signal.
    FitAndWriteBack();
}

// Unique connections let the same panel be set repeatedly without a slot running twice per signal.
// Passing null just forgets the panel.
void TextEditor::SetInspector(AnnotTextInspectorBase* inspector) {
    panel = inspector;
    if (!inspector)
        return;
    inspector->SetPageTextMode(false);
    connect(inspector, &AnnotTextInspectorBase::textFamilyChange, this, &TextEditor::textFamilyChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::textSizeChange, this, &TextEditor::textSizeChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::lineSizeChange, this, &TextEditor::lineSizeChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::textBoldChange, this, &TextEditor::textBoldChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::textItalicChange, this, &TextEditor::textItalicChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::textColorChange, this, &TextEditor::textColorChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::fillColorChange, this, &TextEditor::fillColorChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::lineColorChange, this, &TextEditor::lineColorChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::textAlignChange, this, &TextEditor::textAlignChange,
            Qt::UniqueConnection);
    connect(inspector, &AnnotTextInspectorBase::lineStyleChange, this, &TextEditor::lineStyleChange,
            Qt::UniqueConnection);
}

void TextEditor::textPlainChanged() {
    if (!updating)
        FitAndWriteBack();
}

void TextEditor::showErrorMessage() {
    if (reportMissingGlyphs)
        emit ShowErrorMessage();
}

void TextEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        emit Exit(Qt::Key_Escape);
    // Every key that arrives here is accepted, so none travels on to the page view.
    event->accept();
}

void TextEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (edit)
        edit->setFocus(Qt::OtherFocusReason);
}

void TextEditor::paintEvent(QPaintEvent* event) {
    (void)event;
    PaintEditorOutline(this, rect(), 1);
}
