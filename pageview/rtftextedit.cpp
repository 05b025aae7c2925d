/*
 * Lays a text editor over a container shape on the page and turns what was typed back into page
 * content. The constructor loads the shape's stored rich text, scaled to the zoom, and moves the
 * container's own drawing away. While the editor lives, the inspector panel and the text cursor
 * keep each other up to date through the format slots. The destructor then draws the document into
 * a new form stream, gives it to the container and stores the rich text for the next edit. Sizes
 * are kept without zoom in storage and with zoom in the editor, so each crossing multiplies or
 * divides by it.
 */
#include "pageview/rtftextedit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "app/settings/globalsettings.h"
#include "app/util/pdfdate.h"
#include "engine/page/cpdf_allstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "pageview/annottextinspectorbase.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"

namespace {

// Starts each paragraph in the stored text. Each fragment after it takes exactly 11 lines: text,
// family, size, text colour, background style, background colour, weight, italic, underline,
// strikeout and alignment. ToRichText and FromRichText must agree on this order.
const QString kBlock = QStringLiteral("--block--");
// Marks a fragment text written escaped: the rest of the line with "\\" for a backslash and
// "\n" for a line break.
const QChar kEscape(0x1B);

// A line break inside a paragraph (the only line feed a fragment can hold) is written "\n".
QString EscapeFragment(const QString& text) {
    // Text is stored as it is unless the reader could mistake it: when it equals the paragraph
    // marker, holds a break that would split its line, or already starts with the escape
    // character. A plain text with a backslash is therefore not doubled, which is right because
    // UnescapeFragment leaves unescaped lines alone.
    if (text != kBlock && !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator) &&
        !text.startsWith(kEscape))
        return text;
    QString out(kEscape);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n') || c == QChar::LineSeparator)
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString UnescapeFragment(const QString& line) {
    if (!line.startsWith(kEscape))
        return line;
    QString out;
    for (int i = 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash and n become a line separator rather than a line feed, since insertText
        // would start a new paragraph at a line feed. A backslash before another character yields
        // that character, so a doubled one gives a single backslash, and one at the very end is
        // kept.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar n = line.at(++i);
            out += n == QLatin1Char('n') ? QChar(QChar::LineSeparator) : n;
        } else {
            out += c;
        }
    }
    return out;
}

QString FontSizeNumber(double v) {
    // Six significant digits without trailing zeros: 12 is written as 12, and 12 / 1.33 as
    // 9.02256.
    return QString::number(v, 'g', 6);
}

PDFShape_Container* AsContainer(PDFShape* shape) {
    return shape && shape->IsContainer() ? static_cast<PDFShape_Container*>(shape) : nullptr;
}

}  // namespace

RTFTextEdit::RTFTextEdit(QWidget* pageView, PDFShape* container, CPDF_Document* doc, int pageRotation)
    : QTextEdit(pageView), engineDocument(doc), shape(container), rotation(pageRotation) {
    setLocale(QLocale::c());
    // This sets the default for the whole application, not just for this widget.
    QLocale::setDefault(QLocale::c());
    setFocusPolicy(Qt::ClickFocus);
    // The zoom is used as a divisor throughout, so it must not be zero; without a shape it is 1.
    zoom = shape ? shape->GetZoom() : 1.0;
    if (PDFShape_Container* c = AsContainer(shape))
        c->SetEditing(true);

    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // Lines are not wrapped and nothing scrolls; the widget itself grows with its text, as
    // textChanged does after each edit.
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    setFrameStyle(QFrame::NoFrame);
    QPalette p = palette();
    p.setColor(QPalette::Highlight, QColor(65, 139, 212));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    // A side shorter than 10 is widened to 30, so that an empty or tiny shape still gives an
    // editor one can see and click.
    QRect r = shape ? shape->GetRect() : QRect(0, 0, 30, 30);
    if (r.width() < 10)
        r.setWidth(30);
    if (r.height() < 10)
        r.setHeight(30);
    setGeometry(r);

    GlobalSettings* settings = GlobalSettings::Instance();
    const QString family = GlobalSettings::GetDefaultFont(settings);
    fontSize = GlobalSettings::GetDefaultFontSize(settings);
    fontColor = GlobalSettings::GetDefaultFontColor(settings);
    document()->setDefaultStyleSheet(QStringLiteral("body { color : black; size: ") +
                                     FontSizeNumber(fontSize) + QStringLiteral("}"));
    // The document is still empty here, so these calls set the format that new typing starts with.
    // The default font set afterwards also supplies the family for fragments that name none.
    QTextCharFormat familyFormat;
    familyFormat.setFontFamily(family);
    ApplyCharFormat(familyFormat);
    setFontFamily(family);
    textSizeChange(fontSize);
    const QColor colour = QColor::fromRgb(QRgb(fontColor));
    textColorChange(colour);
    setTextColor(colour);
    QFont font = currentFont();
    font.setFamily(family);
    font.setPointSizeF(fontSize);
    document()->setDefaultFont(font);

    if (shape)
        FromRichText(shape->GetRichText());

    // The container's own drawing is moved out of sight while the editor shows its text.
    if (PDFShape_Container* c = AsContainer(shape)) {
        if (CPDF_FormObject* form = c->GetFormObject()) {
            // WriteBack later takes this offset over into the new matrix and then moves the shape
            // back to its old place.
            form->m_FormMatrix.f = 100000;
            form->CalcBoundingBox();
        }
    }

    show();
    document()->adjustSize();
    // Sized by hand because the textChanged slot is not connected yet; the 20 extra pixels leave
    // room beyond the last character.
    resize(int(document()->size().width()) + 20, int(document()->size().height()) + 20);
    setFocus(Qt::OtherFocusReason);
    // Loading the stored text must not count as an edit, nor be something the user can undo.
    document()->setModified(false);
    document()->clearUndoRedoStacks();

    // Connected last, so that the loading and the default formats above do not run the slots. The
    // slots bear the names of the signals, hence the QTextEdit qualification.
    connect(this, &QTextEdit::textChanged, this, &RTFTextEdit::textChanged);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &RTFTextEdit::currentCharFormatChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RTFTextEdit::cursorPositionChanged);
}

RTFTextEdit::~RTFTextEdit() {
    // Runs however the editor is closed, and even when nothing was edited, so the shape and the
    // engine document must outlive the editor.
    WriteBack();
}

// ---- the "RTF" text ------------------------------------------------------------------------------------

void RTFTextEdit::FromRichText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('\n'));
    // The shortest useful text is one fragment of 11 lines plus the empty part after its final
    // line feed, which makes 12 parts.
    if (parts.size() < 12)
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const QString defaultFamily = document()->defaultFont().family();
    // A fragment at i reads as far as i + 10, and this bound keeps that inside the list. One
    // marker and one fragment give 13 parts: the marker is read at 0, the fragment at 1, and i =
    // 12 ends the loop.
    for (int i = 0; i < parts.size() - 11;) {
        if (parts[i] == kBlock) {
            // A new document already has its first paragraph, so the first marker adds none.
            if (i > 0)
                cursor.insertBlock();
            ++i;
            continue;
        }
        QTextCharFormat format;
        format.setFontFamily(parts[i + 1].isEmpty() ? defaultFamily : parts[i + 1]);
        // A size that is missing or cannot be read becomes 12. At zoom 2, a stored 9 is shown as
        // 18.
        const double size = parts[i + 2].toDouble();
        format.setFontPointSize((size <= 0 ? 12 : size) * zoom);
        format.setForeground(QBrush(QColor(parts[i + 3])));
        // The stored style only tells whether there is a background; a nonzero one comes back as a
        // solid brush.
        if (parts[i + 4] != QLatin1String("0"))
            format.setBackground(QBrush(QColor(parts[i + 5])));
        format.setFontWeight(parts[i + 6].toInt());
        format.setFontItalic(parts[i + 7] != QLatin1String("0"));
        format.setFontUnderline(parts[i + 8] != QLatin1String("0"));
        format.setFontStrikeOut(parts[i + 9] != QLatin1String("0"));
        // Set again for each fragment, which does no harm because ToRichText writes the same
        // alignment for all fragments of a paragraph.
        QTextBlockFormat block = cursor.blockFormat();
        block.setAlignment(Qt::Alignment(parts[i + 10].toInt()));
        block.setLeftMargin(4 / zoom);
        cursor.setBlockFormat(block);
        cursor.insertText(UnescapeFragment(parts[i]), format);
        i += 11;
    }
    cursor.endEditBlock();
}

QString RTFTextEdit::ToRichText() const {
    QString out;
    const QString defaultFamily = document()->defaultFont().family();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Written for empty paragraphs too, so that blank lines between others survive.
        out += kBlock + QLatin1Char('\n');
        const int alignment = int(block.blockFormat().alignment());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const double size = f.fontPointSize();
            const QBrush back = f.background();
            QStringList lines;
            lines << EscapeFragment(fragment.text());
            lines << (f.fontFamily().isEmpty() ? defaultFamily : f.fontFamily());
            // Undoes the zoom that FromRichText or textSizeChange put in, so the stored size does
            // not depend on the zoom at which the text was edited.
            lines << FontSizeNumber((size <= 0 ? 12 : size) / zoom);
            lines << f.foreground().color().name();
            // A transparent background is written as no background. The colour line follows in
            // either case, since the reader counts on 11 lines.
            lines << (back.style() != Qt::NoBrush && back.color() != Qt::transparent ? QString::number(int(back.style()))
                                                                                    : QStringLiteral("0"));
            lines << back.color().name();
            // A fragment with no weight of its own is written as 50, the normal weight on the
            // scale used here; 75 is bold.
            lines << QString::number(f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : 50);
            lines << (f.fontItalic() ? QStringLiteral("1") : QStringLiteral("0"));
            lines << (f.fontUnderline() ? QStringLiteral("1") : QStringLiteral("0"));
            lines << (f.fontStrikeOut() ? QStringLiteral("1") : QStringLiteral("0"));
            lines << QString::number(alignment);
            for (const QString& line : lines)
                out += line + QLatin1Char('\n');
        }
    }
    return out;
}

// ---- write-back --------------------------------------------------------------------------------------------

void RTFTextEdit::WriteBack() {
    PDFShape_Container* container = AsContainer(shape);
    CPDF_FormObject* formObject = container ? container->GetFormObject() : nullptr;
    if (!formObject || !engineDocument)
        return;
    auto resources = std::make_unique<CPDF_Dictionary>();
    QByteArray buffer;
    // The scale is 1.33 up to 96 dots per inch and grows in proportion above that: at 144 it is
    // 144 / 96 * 1.33 = 1.995.
    double scale = 1.33;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        if (screen->logicalDotsPerInch() > 96)
            scale = screen->logicalDotsPerInch() / 96.0 * 1.33;
    {
        PDFPaintDevice device(size(), rect(), scale, &buffer, engineDocument, resources.get(), nullptr);
        QPainter painter(&device);
        painter.setBrush(Qt::NoBrush);
        document()->drawContents(&painter, QRectF(rect()));
        // The painter has to end before its device is destroyed at the brace, and both are
        // finished before the buffer is copied into the stream.
        painter.end();
    }
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    // The box is in editor pixels, zoom included; the form matrix set further down brings it back
    // to page size.
    dict->SetAtRect("BBox", CFX_FloatRect(0, 0, float(width()), float(height())));
    dict->SetAt("Matrix", CreateRotationMatrixArray(rotation));
    CPDF_Dictionary* ownResources = resources.get();
    dict->SetAt("Resources", std::move(resources));
    auto pieceInfo = std::make_unique<CPDF_Dictionary>();
    auto tag = std::make_unique<CPDF_Dictionary>();
    tag->SetAtName("Private", "HTML");
    const QByteArray date = CurrentPdfDateBytes();
    tag->SetAt("LastModified", std::make_unique<CPDF_String>(CFX_ByteString(date.constData(), date.size()), false));
    pieceInfo->SetAt("ADBE_CompoundType", std::move(tag));
    dict->SetAt("PieceInfo", std::move(pieceInfo));
    // Read back now, because the dictionary moves into the stream in the next statement.
    const CFX_Matrix rotationMatrix = dict->GetMatrixBy("Matrix");
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(buffer.constData()),
                                                size_t(buffer.size()), std::move(dict));
    CPDF_Stream* raw = stream.get();
    engineDocument->AddIndirectObject(std::move(stream));

    // The place is noted before the form changes, since the matrix still carries the large offset
    // from the constructor; MoveTo below brings the shape back here.
    const QRectF before = shape->GetRectF();
    formObject->m_pForm.reset();
    engineDocument->ClearRenderData();
    formObject->m_pForm = std::make_shared<CPDF_Form>(engineDocument, nullptr, raw, ownResources);
    // Turns first, then scales and shifts. Only e and f of the old matrix survive; its scale is
    // replaced by 1 / zoom, so an editor 200 pixels wide at zoom 2 covers 100 units on the page.
    CFX_Matrix m = rotationMatrix;
    m.Concat(CFX_Matrix(float(1 / zoom), 0, 0, float(1 / zoom), formObject->m_FormMatrix.e, formObject->m_FormMatrix.f));
    formObject->m_FormMatrix = m;
    // If even one state is missing, all are set to their defaults, because the parse below starts
    // from the object's general state.
    if (formObject->m_GeneralState.IsNull() || formObject->m_GraphState.IsNull() ||
        formObject->m_ColorState.IsNull() || formObject->m_TextState.IsNull())
        formObject->DefaultStates();
    CPDF_AllStates states;
    states.SetDefault();
    states.m_GeneralState = formObject->m_GeneralState;
    CPDF_ParseOptions options;
    formObject->m_pForm->ParseContent(&states, nullptr, nullptr, &options);
    formObject->CalcBoundingBox();
    // The new stream is complete content: the page writer places it as it is.
    shape->UpdateBounds();
    shape->MoveTo(before.topLeft());
    // Stored beside the drawn form because the next editor loads this text, not the stream.
    shape->SetRichText(ToRichText());
    container->SetEditing(false);
}

// ---- format slots --------------------------------------------------------------------------------------------

void RTFTextEdit::ApplyCharFormat(const QTextCharFormat& format) {
    // The cursor is a copy, so selecting the word under it does not change what the user sees
    // selected. Merging changes only the properties set in format: making a word bold keeps its
    // colour and size.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Gives the format to text typed next as well. The focus then returns from the panel, where
    // the click happened, to the text.
    mergeCurrentCharFormat(format);
    setFocus(Qt::OtherFocusReason);
}

void RTFTextEdit::textFamilyChange(QString f) {
    QTextCharFormat format;
    format.setFontFamily(f);
    ApplyCharFormat(format);
    setFontFamily(f);
}

void RTFTextEdit::textSizeChange(double pointSize) {
    // Converts the panel's size to the editor's: 12 at zoom 2 becomes 12 * 2 / 1.33, about 18.05.
    // ShowFormatInInspector does the reverse, so both must use the same factor.
    const double s = pointSize * zoom / 1.33;
    QTextCharFormat format;
    format.setFontPointSize(s);
    ApplyCharFormat(format);
    setFontPointSize(s);
}

void RTFTextEdit::textBoldChange(bool val) {
    QTextCharFormat format;
    // These two weights are the ones ToRichText stores and ShowFormatInInspector compares with, so
    // they have to change together.
    format.setFontWeight(val ? 75 : 50);
    ApplyCharFormat(format);
    setFontWeight(val ? 75 : 50);
}

void RTFTextEdit::textItalicChange(bool val) {
    QTextCharFormat format;
    format.setFontItalic(val);
    ApplyCharFormat(format);
    setFontItalic(val);
}

void RTFTextEdit::textUnderlineChange(bool val) {
    QTextCharFormat format;
    format.setUnderlineStyle(val ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    ApplyCharFormat(format);
    setFontUnderline(val);
}

void RTFTextEdit::textStrikethroughChange(bool val) {
    QTextCharFormat format;
    format.setFontStrikeOut(val);
    // QTextEdit has no strikeout setter of its own, so the merge in ApplyCharFormat also covers
    // text typed next.
    ApplyCharFormat(format);
}

void RTFTextEdit::textColorChange(QColor col) {
    QTextCharFormat format;
    format.setForeground(QBrush(col));
    ApplyCharFormat(format);
    setTextColor(col);
}

void RTFTextEdit::textColorBackChange(QColor col) {
    QTextCharFormat format;
    // A transparent colour still leaves a brush in the format; ToRichText recognises it and writes
    // no background.
    format.setBackground(QBrush(col));
    ApplyCharFormat(format);
}

void RTFTextEdit::textAlignChange(int i) {
    switch (i) {
    case 0:
        // AlignAbsolute keeps left and right as sides of the page, so that they do not swap in a
        // right-to-left paragraph.
        setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case 1:
        setAlignment(Qt::AlignHCenter);
        break;
    case 2:
        setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    default:
        setAlignment(Qt::AlignJustify);
        break;
    }
}

void RTFTextEdit::textChanged() {
    // The document is measured before the widget is resized, so the editor shrinks as well as
    // grows: text of 180 by 40 gives a widget of 200 by 60.
    document()->adjustSize();
    updateGeometry();
    resize(int(document()->size().width()) + 20, int(document()->size().height()) + 20);
}

// ---- the panel ---------------------------------------------------------------------------------------------------

void RTFTextEdit::SetInspector(AnnotTextInspectorBase* panel) {
    inspector = panel;
    if (!panel)
        return;
    // Unique connections let the same panel be set again without a slot running twice for one
    // click.
    connect(panel, &AnnotTextInspectorBase::textFamilyChange, this, &RTFTextEdit::textFamilyChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textSizeChange, this, &RTFTextEdit::textSizeChange, Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textBoldChange, this, &RTFTextEdit::textBoldChange, Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textItalicChange, this, &RTFTextEdit::textItalicChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textUnderlineChange, this, &RTFTextEdit::textUnderlineChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textStrikethroughChange, this, &RTFTextEdit::textStrikethroughChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textColorChange, this, &RTFTextEdit::textColorChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textColorBackChange, this, &RTFTextEdit::textColorBackChange,
            Qt::UniqueConnection);
    connect(panel, &AnnotTextInspectorBase::textAlignChange, this, &RTFTextEdit::textAlignChange,
            Qt::UniqueConnection);
    // Clears the pointer when the panel goes first, so that the null checks in the slots hold.
    connect(panel, &QObject::destroyed, this, [this] { inspector = nullptr; });
    UpdateInspector();
}

void RTFTextEdit::ShowFormatInInspector(const QTextCharFormat& format) {
    // The callers have checked the panel pointer; this method uses it unchecked.
    inspector->SetTextColor(format.foreground().color());
    inspector->SetTextBackColor(format.background().style() == Qt::NoBrush ? QColor(Qt::transparent)
                                                                           : format.background().color());
    inspector->SetFont(format.font());
    inspector->SetFontSize(format.fontPointSize() / zoom * 1.33);
    // Bold means exactly 75 here, so another heavy weight shows as not bold.
    inspector->SetBold(format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == 75);
    inspector->SetItalic(format.fontItalic());
    inspector->SetUnderline(format.fontUnderline());
    inspector->SetStrikethrough(format.fontStrikeOut());
}

void RTFTextEdit::UpdateInspector() {
    if (!inspector)
        return;
    inspector->SetPageTextMode(true);
    ShowFormatInInspector(textCursor().charFormat());
    cursorPositionChanged();
}

void RTFTextEdit::currentCharFormatChanged(QTextCharFormat format) {
    // Setting a size or colour below changes the current format, which emits this signal again;
    // the flag stops that second call and any echo from the panel.
    if (updating || !inspector)
        return;
    updating = true;
    // A format without a size has nothing to show, so the flow turns round: the panel's size and
    // colour are applied to the text.
    if (format.fontPointSize() <= 0) {
        textSizeChange(inspector->GetFontSize());
        textColorChange(inspector->GetTextColor());
    } else {
        ShowFormatInInspector(format);
    }
    updating = false;
}

void RTFTextEdit::cursorPositionChanged() {
    if (!inspector)
        return;
    const Qt::Alignment a = textCursor().blockFormat().alignment();
    // Tested as flags, because textAlignChange combines left and right with AlignAbsolute and a
    // plain comparison would miss them.
    if (a & Qt::AlignLeft)
        inspector->SetAlignment(true, false, false);
    else if (a & Qt::AlignHCenter)
        inspector->SetAlignment(false, true, false);
    else if (a & Qt::AlignRight)
        inspector->SetAlignment(false, false, true);
}

// ---- keys, paste, painting ----------------------------------------------------------------------------------------

void RTFTextEdit::keyPressEvent(QKeyEvent* event) {
    // The base class sees the key first, and Exit comes last so that nothing here runs after its
    // listeners.
    QTextEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        emit Exit();
}

void RTFTextEdit::insertFromMimeData(const QMimeData* source) {
    // Pasting takes the plain text only, in the current format. Pictures and foreign formatting
    // would be lost in ToRichText, which has no lines for them.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void RTFTextEdit::paintEvent(QPaintEvent* event) {
    {
        // The braces end this painter before the base class opens its own on the same viewport,
        // since a paint device takes only one at a time. The frame is drawn first, so the text
        // lies over it.
        QPainter painter(viewport());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 80), 2));
        painter.drawRect(rect());
        painter.setPen(QPen(QColor(0, 0, 255, 75), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
    QTextEdit::paintEvent(event);
}
