/*
 * Holds the in-place editor for a free-text annotation: a text widget laid over the page that
 * loads an annotation's text and style, lets a property panel change them, and writes them back as
 * dictionary entries and a new appearance stream. The annotation's shape stays hidden from
 * construction until destruction. Loading is followed by a snapshot, against which writing later
 * decides whether anything changed. Format changes pass through slots that update both the text
 * document and the matching member, since the members are what gets compared and saved. Finish
 * writes at most once, and the destructor calls it while the frame still exists.
 */
#include "pageview/annottextedit.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <clocale>
#include <cmath>

#include "app/util/textformatting.h"
#include "engine_ext/doc/resourceregistry.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"

using annotdict::ReadText;

namespace {

QString StyleNumber(double v) {
    return QString::number(v, 'g', 6);
}

// An empty result can mean either no match or an empty capture. The dot does not cross a newline,
// so a value has to end with its semicolon on the line where it starts.
QString FirstMatch(const QString& pattern, const QString& text, bool lastGroup) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    if (!m.hasMatch())
        return QString();
    return m.captured(lastGroup ? m.lastCapturedIndex() : 1);
}

}  // namespace

// ---- style values ---------------------------------------------------------------------------------

QString ReadRichTextStyleValue(const QString& name, CPDF_Dictionary* dict) {
    // RC takes precedence over DS. Once RC has any text, DS is not consulted, even if RC lacks the
    // wanted property. With a DS of "font-size:12.0pt;color:#ff0000;" and no RC, asking for
    // "font-size" returns "12.0pt". A value without a closing semicolon is not found.
    if (!dict)
        return QString();
    const QString key = QRegularExpression::escape(name);
    const QString rc = ReadText(dict, "RC");
    if (!rc.isEmpty()) {
        const QString found = FirstMatch(QStringLiteral("<*?") + key + QStringLiteral(":(.*?);"), rc, true);
        if (!found.isEmpty())
            return found.trimmed();
        return FirstMatch(key + QStringLiteral(":(.*?);"), rc, false).trimmed();
    }
    return FirstMatch(key + QStringLiteral(":(.*?);"), ReadText(dict, "DS"), false).trimmed();
}

// The style's colour wins over the shape's own text colour. The result of ParseColorCode is passed
// on unchecked, so a caller has to test it with isValid, as LoadFromAnnotation does.
QColor ReadRichTextColor(AnnotShape* shape) {
    if (!shape)
        return QColor(Qt::black);
    const QString value = ReadRichTextStyleValue(QStringLiteral("color"), shape->GetAnnotDict());
    return value.isEmpty() ? shape->GetTextColor() : ParseColorCode(value);
}

// Hands back the name itself if the font dictionary has it as a key, otherwise an empty string.
QString FindFontResourceKey(const QString& name, CPDF_Dictionary* fonts) {
    if (!fonts || name.isEmpty())
        return QString();
    return fonts->KeyExist(CFX_ByteString::FromQString(name)) ? name : QString();
}

QByteArray BuildRichText(const QString& plain, const QString& style) {
    // Escaping comes first, because the entities and the break tags added below would otherwise
    // have their own ampersands and brackets escaped.
    QString text = plain.toHtmlEscaped();
    // Quotes may stand bare in element text. The style keeps its escaped quotes because it goes
    // into attributes delimited by them.
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // A run of spaces collapses when read as markup, so pairs become no-break spaces: three spaces
    // turn into two entities and one plain space.
    text.replace(QStringLiteral("  "), QStringLiteral("&#160;&#160;"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    const QString escapedStyle = style.toHtmlEscaped();
    const QString rc = QStringLiteral("<?xml version=\"1.0\"?> <body xmlns=\"http://www.w3.org/1999/xhtml\" "
                                      "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" "
                                      "xfa:spec=\"2.0.1\" style=\"") +
                       escapedStyle + QStringLiteral("\"><p><span style=\"") + escapedStyle +
                       QStringLiteral("\">") + text + QStringLiteral("</span></p></body>");
    return rc.toUtf8();
}

// ---- construction -----------------------------------------------------------------------------------

AnnotTextEdit::AnnotTextEdit(QWidget* pageView, AnnotShape* annotShape, const bool& isNew, int pageRotation)
    : QTextEdit(pageView), moveGrip(int((annotShape ? annotShape->GetZoom() : 1.0) * 5), this),
      rotation(pageRotation), isNewAnnot(isNew), shape(annotShape) {
    // The grips' final positions depend on the border and the zoom, so PlaceGrips sets them later.
    for (auto& grip : sizeGrips)
        grip = std::make_unique<AnnotSizeGrip>(this, 20.0);
    moveGrip.hide();
    // These two settings apply to the whole process. They make the C library's number handling and
    // default-constructed QLocale objects use a dot as the decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setFocusPolicy(Qt::ClickFocus);
    QRect start;
    if (shape) {
        zoom = shape->GetZoom();
        start = shape->GetContentRect(pageView->rect()).toRect();
    }
    setGeometry(start);
    setMinimumHeight(18);
    document()->setPageSize(QSizeF(start.width() * zoom, 99999));
    // The frame is a child of the page view, not of the editor, so it can extend beyond the
    // editor's box. It is lowered to lie behind its siblings, and frameOwner deletes it in the
    // destructor.
    frameOwner = std::make_unique<AnnotBoundingBoxWidget>(this);
    frame = frameOwner.get();
    frame->setParent(pageView);
    frame->show();
    frame->lower();
    alignment = 0;
    borderWidth = 0;
    lineColor = Qt::transparent;
    // Hidden so that the annotation is not drawn underneath its own editor. The destructor shows
    // it again.
    if (shape)
        shape->SetVisible(false);
    // Without this the viewport would paint its own background, whereas paintEvent draws the fill
    // itself.
    viewport()->setAutoFillBackground(false);
    setMaximumSize(99999, 99999);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    setLineWidth(1);
    setCursorWidth(2);
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Highlight, QColor(65, 139, 212));
        p.setColor(g, QPalette::Text, Qt::black);
        p.setColor(g, QPalette::Base, Qt::white);
    }
    setPalette(p);
    fontFamily = QApplication::font().family();
    connect(this, &QTextEdit::textChanged, this, &AnnotTextEdit::textChanged);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &AnnotTextEdit::currentCharFormatChanged);
    document()->setTextWidth(1);
    LoadFromAnnotation(start);
    // Has to follow LoadFromAnnotation, as the snapshot must hold the loaded values for IsChanged
    // to compare with.
    RememberOpenState();
    // Only a new comment's box widens as its text gets longer. An existing one keeps its width and
    // grows downwards.
    widensWithText = isNew;
}

// Copies the numbers out of the Rect, RD and CL arrays, because WriteAnnotation replaces entries
// in the dictionary and needs the old values to restore them. A missing array is kept as an empty
// list, which the restoring loop skips.
void AnnotTextEdit::RememberOpenState() {
    openText = toPlainText();
    openFormat = CurrentFormat();
    openGeometry = geometry();
    openEntries.clear();
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    for (const char* key : {"Rect", "RD", "CL"}) {
        CPDF_Array* a = dict ? dict->GetArrayBy(key) : nullptr;
        QVector<float> numbers;
        for (int i = 0; a && i < int(a->GetCount()); ++i)
            numbers << a->GetNumberAt(i);
        openEntries.append({QByteArray(key), numbers});
    }
}

// Compares with the snapshot taken at opening. A change that was undone again counts as no change,
// since values are compared and edits are not tracked.
bool AnnotTextEdit::IsChanged() const {
    const AnnotTextFormat now = CurrentFormat();
    const AnnotTextFormat& was = openFormat;
    return toPlainText() != openText || geometry() != openGeometry || now.family != was.family ||
           now.size != was.size || now.bold != was.bold || now.italic != was.italic ||
           now.textColor != was.textColor || now.lineColor != was.lineColor || now.fillColor != was.fillColor ||
           now.lineWidth != was.lineWidth || now.lineStyle != was.lineStyle || now.alignment != was.alignment;
}

// Finish must come first: WriteAnnotation measures the frame and returns without writing when it
// is gone. Clearing the frame pointer afterwards keeps paintEvent's test valid.
AnnotTextEdit::~AnnotTextEdit() {
    Finish();
    if (panel)
        panel->SetAttached(false);
    if (shape)
        shape->SetVisible(true);
    frameOwner.reset();
    frame = nullptr;
}

void AnnotTextEdit::Finish() {
    if (written)
        return;
    // Set before writing, so a later call, such as the destructor's, does nothing. Edits made
    // after the first Finish are therefore not saved.
    written = true;
    if (shape)
        WriteAnnotation(shape);
}

// Adds nothing here. WriteAnnotation calls it with the border's pen set and before moving the
// origin to the border's corner, so drawing done at this point is in the frame's coordinates.
void AnnotTextEdit::PaintAppearanceExtras(QPainter&) {}

AnnotTextFormat AnnotTextEdit::CurrentFormat() const {
    AnnotTextFormat f;
    f.family = fontFamily;
    f.size = fontSize;
    f.bold = bold;
    f.italic = italic;
    f.textColor = textColor;
    f.lineColor = lineColor;
    f.fillColor = fillColor;
    f.lineWidth = borderWidth;
    f.lineStyle = borderStyle;
    f.alignment = alignment;
    return f;
}

// ---- geometry ------------------------------------------------------------------------------------------

QRect AnnotTextEdit::GetFrameRect() const {
    // borderRect is in the editor's coordinates; adding pos() gives the rectangle in those of the
    // page view. It is as recent as the last UpdateMargins.
    return borderRect.translated(pos());
}

// The margins are negative, so adding them shrinks the widget's rectangle. A visible border is
// inset by half its pen width plus innerMargin, which keeps the stroke inside the widget: width 2
// at zoom 1.5 with an innerMargin of 4 gives int(-1.5 - 4) = -5. Without a visible border the
// inset is 4 pixels. It must be rerun after a change of size, border or zoom before borderRect is
// used.
void AnnotTextEdit::UpdateMargins() {
    int m = -4;
    if (borderWidth > 0 && lineColor != QColor(Qt::transparent))
        m = int(-(borderWidth * zoom * 0.5) - innerMargin);
    margins = QMargins(m, m, m, m);
    borderRect = rect().marginsAdded(margins);
}

void AnnotTextEdit::PlaceGrips() {
    UpdateMargins();
    // Half the pen's width, which moves each grip from the middle of the stroke to its outer
    // corner. Subtracting half the grip's size then centres the grip on that corner.
    const int d = int(zoom * borderWidth * 0.5);
    const QPoint corners[4] = {borderRect.topLeft() - QPoint(d, d), borderRect.topRight() + QPoint(d, -d),
                               borderRect.bottomLeft() + QPoint(-d, d), borderRect.bottomRight() + QPoint(d, d)};
    for (int i = 0; i < 4; ++i) {
        AnnotSizeGrip* grip = sizeGrips[size_t(i)].get();
        grip->move(corners[i] - QPoint(grip->width() / 2, grip->height() / 2));
        grip->show();
        grip->update();
    }
    moveGrip.CenterInParent();
    // Emitted last, when borderRect and the grips already have their new positions.
    emit WidgetsUpdated();
}

// ---- painting -----------------------------------------------------------------------------------------

QPen AnnotTextEdit::BorderPen() const {
    QPen pen(lineColor, borderWidth * zoom);
    pen.setJoinStyle(Qt::MiterJoin);
    if (borderStyle == 1)
        pen.setStyle(Qt::DotLine);
    return pen;
}

void AnnotTextEdit::paintEvent(QPaintEvent* event) {
    {
        // This painter has its own scope because it must end before QTextEdit::paintEvent opens
        // another one on the same viewport. Painting first also puts the fill and the border
        // beneath the text.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fillColor == QColor(Qt::transparent) ? QBrush(Qt::NoBrush) : QBrush(fillColor));
        UpdateMargins();
        if (borderWidth > 0 && lineColor != QColor(Qt::transparent)) {
            painter.setPen(BorderPen());
            painter.drawRect(borderRect);
        } else {
            // Without a visible border, a faint white and then blue outline shows where the box
            // is. It exists on screen only; WriteAnnotation draws no such line.
            painter.setPen(QPen(QColor(255, 255, 255, 80), 2));
            painter.drawRect(borderRect);
            painter.setPen(QPen(QColor(0, 0, 255, 75), 2));
            painter.drawRect(borderRect);
        }
    }
    QTextEdit::paintEvent(event);
    if (frame) {
        // Refreshed with each repaint, so the frame follows changes of the box.
        frame->updateBoundingBox();
        frame->update();
    }
}

// ---- format slots ------------------------------------------------------------------------------------

void AnnotTextEdit::MergeFormat(const QTextCharFormat& format) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position(), anchor = cursor.anchor();
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
    QTextCursor back(document());
    back.setPosition(anchor);
    back.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(back);
    setFocus(Qt::OtherFocusReason);
}

void AnnotTextEdit::textFamilyChange(const QString& family) {
    QTextCharFormat f;
    f.setFontFamily(family);
    MergeFormat(f);
    fontFamily = family;
}

// fontSize keeps the unzoomed size, while the document gets it scaled for the screen: 12 at zoom
// 2.66 becomes 24. Zero and negative sizes are ignored. The minimum height follows the scaled size
// so that a line is not squeezed away.
void AnnotTextEdit::textSizeChange(double pointSize) {
    if (pointSize <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(pointSize * zoom / 1.33);
    MergeFormat(f);
    fontSize = pointSize;
    setMinimumHeight(int(pointSize * zoom / 1.33));
}

void AnnotTextEdit::textBoldChange(bool val) {
    QTextCharFormat f;
    // On Qt 5's weight scale, 75 is QFont::Bold and 50 is QFont::Normal.
    f.setFontWeight(val ? 75 : 50);
    MergeFormat(f);
    bold = val;
}

void AnnotTextEdit::textItalicChange(bool val) {
    QTextCharFormat f;
    f.setFontItalic(val);
    MergeFormat(f);
    italic = val;
}

void AnnotTextEdit::textColorChange(const QColor& colour) {
    QTextCharFormat f;
    f.setForeground(QBrush(colour));
    MergeFormat(f);
    setStyleSheet(QStringLiteral("QTextEdit{color: ") + colour.name() + QStringLiteral(";}"));
    setTextColor(colour);
    textColor = colour;
}

void AnnotTextEdit::fillColorChange(const QColor& colour) {
    fillColor = colour;
    viewport()->update();
}

void AnnotTextEdit::lineColorChange(const QColor& colour) {
    lineColor = colour;
    viewport()->update();
}

void AnnotTextEdit::lineStyleChange(int i) {
    borderStyle = i;
    viewport()->update();
}

void AnnotTextEdit::MoveGripChange(int b) {
    moveGrip.setVisible(b != 0);
}

void AnnotTextEdit::lineSizeChange(double p) {
    // Must be computed before borderWidth is overwritten, as it depends on the difference. Going
    // from 1 to 2 at zoom 1.5 gives int(4.5) = 4, so the box gains 4 pixels on each side. A
    // thinner border gives a negative value and shrinks the box.
    const int grow = int((p - borderWidth) * zoom * 3);
    borderWidth = p;
    setGeometry(geometry().adjusted(-grow, -grow, grow, grow));
    UpdateMargins();
    // The text's distance from the edge includes the border, so it has to change along with the
    // width.
    document()->setDocumentMargin(zoom * p + innerMargin);
    PlaceGrips();
    viewport()->update();
}

void AnnotTextEdit::textAlignChange(int i) {
    if (i < 0)
        return;
    alignment = i;
    // Values 0, 1 and 2 are left, centre and right, the same numbers that the Q entry uses; any
    // larger value justifies. AlignAbsolute keeps left and right physical, so right-to-left text
    // does not swap them.
    const Qt::Alignment a = i == 0   ? Qt::AlignLeft | Qt::AlignAbsolute
                            : i == 1 ? Qt::AlignHCenter
                            : i == 2 ? Qt::AlignRight | Qt::AlignAbsolute
                                     : Qt::AlignJustify;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat bf;
    bf.setAlignment(a);
    cursor.mergeBlockFormat(bf);
    setAlignment(a);
}

// Runs on each change of the document, including those made by loading and by the format slots.
// The resizing it does leads to resizeEvent, which lays the text out for the new width.
void AnnotTextEdit::textChanged() {
    if (widensWithText) {
        // The longest line as it would stand unwrapped, kept inside the page.
        std::unique_ptr<QTextDocument> probe(document()->clone());
        // A width of -1 turns wrapping off, so idealWidth reports the longest unwrapped line. The
        // clone takes this layout, leaving the visible document alone.
        probe->setTextWidth(-1);
        const int wanted = int(std::ceil(probe->idealWidth() + 2 * document()->documentMargin())) + 2 * frameWidth() +
                           cursorWidth() + 4;
        // The space from the editor's left edge to the right edge of the page view. Without a
        // parent there is no limit.
        const int room = parentWidget() ? parentWidget()->width() - x() : wanted;
        // Widens only. At width 100 with 180 wanted and 150 of room it becomes 150; with only 80
        // of room it stays at 100.
        if (wanted > width())
            resize(std::max(width(), std::min(wanted, room)), height());
    }
    // Typing past the bottom grows the editor downwards; it never shrinks.
    const double h = document()->size().height();
    // Growth starts when fewer than 10 pixels are spare and leaves space for about another line. A
    // text height of 50, a size of 12 at zoom 1.33 and an innerMargin of 4 give 50 + 12 + 8 = 70.
    if (h + 10 > height())
        resize(width(), int(h + fontSize * zoom / 1.33 + 2 * innerMargin));
}

// Also fires while SyncWithInspector is itself changing formats; the syncing flag there stops the
// recursion.
void AnnotTextEdit::currentCharFormatChanged(const QTextCharFormat&) {
    SyncWithInspector();
}

// ---- the property panel ----------------------------------------------------------------------------------

void AnnotTextEdit::SetInspector(AnnotTextInspectorBase* inspector) {
    // The colour change below can trigger SyncWithInspector through currentCharFormatChanged,
    // which would clear isNewAnnot before the panel's defaults are loaded. The flag is therefore
    // saved here and restored before the final sync.
    const bool keepNew = isNewAnnot;
    // Drops the old panel's connections to this editor, as otherwise it would go on changing the
    // format. A null inspector just leaves the editor without a panel.
    if (panel)
        disconnect(panel, nullptr, this, nullptr);
    panel = inspector;
    if (!panel)
        return;
    panel->SetPageTextMode(false);
    panel->SetAttached(true);
    if (!IsCallout())
        panel->SetCallout(false);
    connect(panel, &AnnotTextInspectorBase::textFamilyChange, this, &AnnotTextEdit::textFamilyChange);
    connect(panel, &AnnotTextInspectorBase::textSizeChange, this, &AnnotTextEdit::textSizeChange);
    connect(panel, &AnnotTextInspectorBase::lineSizeChange, this, &AnnotTextEdit::lineSizeChange);
    connect(panel, &AnnotTextInspectorBase::textBoldChange, this, &AnnotTextEdit::textBoldChange);
    connect(panel, &AnnotTextInspectorBase::textItalicChange, this, &AnnotTextEdit::textItalicChange);
    connect(panel, &AnnotTextInspectorBase::textColorChange, this, &AnnotTextEdit::textColorChange);
    connect(panel, &AnnotTextInspectorBase::fillColorChange, this, &AnnotTextEdit::fillColorChange);
    connect(panel, &AnnotTextInspectorBase::lineColorChange, this, &AnnotTextEdit::lineColorChange);
    connect(panel, &AnnotTextInspectorBase::textAlignChange, this, &AnnotTextEdit::textAlignChange);
    connect(panel, &AnnotTextInspectorBase::lineStyleChange, this, &AnnotTextEdit::lineStyleChange);
    connect(panel, &AnnotTextInspectorBase::moveGripChange, this, &AnnotTextEdit::MoveGripChange);
    const QColor colour = ReadRichTextColor(shape);
    panel->SetTextColor(colour);
    textColorChange(colour);
    {
        // Quietly: an existing comment keeps its own values, which the sync below shows.
        const QSignalBlocker quiet(panel);
        panel->LoadDefaults();
    }
    isNewAnnot = keepNew;
    SyncWithInspector();
}

// Works in one of two directions. For a new comment, or when the format at the cursor has no point
// size, the editor takes the panel's values; otherwise the panel is made to show the editor's.
void AnnotTextEdit::SyncWithInspector() {
    if (syncing || !panel)
        return;
    // Setting values on either side can emit signals that lead back here, so nested calls return
    // at once until the flag is cleared.
    syncing = true;
    const double points = currentCharFormat().fontPointSize();
    if (isNewAnnot || points <= 0) {
        borderStyle = panel->GetBorderStyle();
        borderWidth = panel->GetBorderWidth();
        textColorChange(panel->GetTextColor());
        fillColor = panel->GetFillColor();
        lineColor = panel->GetLineColor();
        textFamilyChange(panel->GetFontFamily());
        textSizeChange(panel->GetFontSize());
        textBoldChange(panel->IsBold());
        textItalicChange(panel->IsItalic());
        textAlignChange(panel->GetTextAlignment());
        moveGrip.setVisible(panel->IsShowMoveGrip());
        // Happens once per new comment, because the flag is cleared at the end. Setting
        // firstResize makes the next resize place the grips after a short delay.
        if (isNewAnnot) {
            clear();
            firstResize = true;
            selectAll();
            isNewAnnot = false;
        }
    } else {
        UpdateMargins();
        document()->setDocumentMargin(borderWidth * zoom + innerMargin);
        // Leaves space for the border on both sides, one font size and the inner margins. A border
        // of 1, zoom 1.5, a panel size of 12 and an innerMargin of 4 give 3 + 18 + 8 = 29.
        setMinimumWidth(int(2 * borderWidth * zoom + zoom * panel->GetFontSize() + 2 * innerMargin));
        PlaceGrips();
        viewport()->update();
        panel->SetBorderStyle(borderStyle);
        panel->SetBorderWidth(int(borderWidth));
        panel->SetFillColor(fillColor);
        panel->SetLineColor(lineColor);
        QFont f = currentFont();
        f.setFamily(fontFamily);
        panel->SetFont(f);
        panel->SetFontSize(fontSize);
        panel->SetTextColor(textColor);
        panel->SetBold(bold);
        panel->SetItalic(italic);
        panel->SetAlignment(false, false, false);
        moveGrip.setVisible(panel->IsShowMoveGrip());
        qDebug().noquote() << "textcolor " << textColor.name();
    }
    syncing = false;
}

// ---- events ---------------------------------------------------------------------------------------------

void AnnotTextEdit::keyPressEvent(QKeyEvent* event) {
    QTextEdit::keyPressEvent(event);
    // Exit is emitted last, and nothing touches the editor afterwards.
    if (event->key() == Qt::Key_Escape)
        emit Exit();
}

void AnnotTextEdit::moveEvent(QMoveEvent* event) {
    QTextEdit::moveEvent(event);
    // The grips' corners are in the editor's own coordinates, so a move does not alter them. The
    // call matters for the WidgetsUpdated signal it emits.
    PlaceGrips();
}

void AnnotTextEdit::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Wrapping has to follow the new width before the grips are placed.
    document()->setTextWidth(width());
    if (firstResize) {
        firstResize = false;
        // With the editor as its receiver, the timer's call is dropped if the editor is destroyed
        // first.
        QTimer::singleShot(5, this, &AnnotTextEdit::PlaceGrips);
    } else {
        PlaceGrips();
    }
}

void AnnotTextEdit::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// Takes only the plain text of what is pasted, dropping its formatting. The edit block makes the
// insertion a single undo step.
void AnnotTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source)
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    // Pasted text takes the editor's one format.
    textColorChange(textColor);
    textBoldChange(bold);
    textAlignChange(alignment);
    textItalicChange(italic);
    textFamilyChange(fontFamily);
    textSizeChange(fontSize);
}

// ---- reading -----------------------------------------------------------------------------------------------

namespace {

// "ABCDEF+Name" without its subset tag.
QString WithoutSubsetTag(const QString& name) {
    // Matches exactly six capitals and a plus sign at the start: "ABCDEF+Arial" becomes "Arial",
    // while "ABC+Arial" is left as it is.
    static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
    return QString(name).remove(tag);
}

// The family of a composite font resource of the form's default resources: that of the face
// loaded from its descendant font, followed by the face's style unless the style is a plain
// regular, italic or bold one; without a face of its own, the descendant's name. Empty when the
// resource is no composite font.
QString DescendantFontFamily(CPDF_Document* doc, const QString& fontName) {
    if (fontName.isEmpty())
        return QString();
    CPDF_Dictionary* resource = ResolvePDFPath(QStringLiteral("AcroForm/DR/Font/") + fontName, doc);
    CPDF_Array* descendants = resource ? resource->GetArrayBy("DescendantFonts") : nullptr;
    CPDF_Dictionary* descendant = descendants ? descendants->GetDictAt(0) : nullptr;
    if (!descendant)
        return QString();
    CPDF_Font* font = CPDF_DocPageData::FromDocument(doc)->LoadFont(resource);
    // A substituted font is passed over, because its face would name the replacement and not the
    // font the resource asks for.
    if (font && font->GetFont() && font->GetFace() && !font->GetSubstFont()) {
        const QString family = WithoutSubsetTag(QString::fromLatin1(font->GetFont()->GetFamilyName().c_str()));
        const QString face = QString::fromLatin1(font->GetFont()->GetFaceName().c_str());
        // With the family "Noto Sans", the face name "Noto Sans Light" leaves "Light" and gives
        // "Noto Sans Light". "Noto Sans Bold" gives plain "Noto Sans", as weight and slant are
        // kept in separate members. A face name that does not begin with the family adds no style.
        QString style = face.startsWith(family + QLatin1Char(' ')) ? face.mid(family.size() + 1) : QString();
        if (style.contains(QLatin1String("Regular")) || style.contains(QLatin1String("Italic")) ||
            style.contains(QLatin1String("Bold")))
            style.clear();
        if (!family.isEmpty())
            return style.isEmpty() ? family : family + QLatin1Char(' ') + style;
    }
    return WithoutSubsetTag(QString::fromLatin1(descendant->GetStringBy("BaseFont").c_str()));
}

}  // namespace

// Fills the members from the shape first, then the text, and then runs the format slots, which act
// on text already in the document. The style's values are preferred to those of the shape.
void AnnotTextEdit::LoadFromAnnotation(const QRect& start) {
    if (!shape)
        return;
    CPDF_Dictionary* dict = shape->GetAnnotDict();
    borderStyle = shape->GetBorderStyle();
    borderWidth = shape->ReadBorderWidth(0);
    // A comment written without a border keeps none: the colour in its DA is its text's.
    lineColor = borderWidth > 0 ? shape->GetDAColor() : QColor(Qt::transparent);
    fillColor = shape->GetColor();
    if (!fillColor.isValid())
        fillColor = Qt::transparent;
    QString fontName = shape->GetFontName();
    // Done after lineColor was chosen, so a borderless comment has a width of 1 but a transparent
    // colour and still shows no border. Picking a line colour later makes a line appear straight
    // away.
    if (borderWidth < 1)
        borderWidth = 1;
    const int m = int(innerMargin);
    // Pads the content box by innerMargin and shifts it down one pixel. With a margin of 4, a box
    // of 100 by 20 at y 50 becomes 108 by 28 at y 47.
    setGeometry(start.marginsAdded(QMargins(m, m - 1, m, m + 1)));
    CPDF_Document* doc = shape->GetDocument();
    if (doc && dict) {
        const QString da = ReadText(dict, "DA");
        bold = da.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ||
               ReadRichTextStyleValue(QStringLiteral("font-weight"), dict) == QLatin1String("bold");
        italic = da.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                 ReadRichTextStyleValue(QStringLiteral("font-style"), dict) == QLatin1String("italic");
    }
    shape->RemoveAppearance();
    // The family is sought in the style, then in the composite font's face, then in the resource's
    // name, and finally in the application's font, so it does not stay empty while the
    // application's font has a family.
    QString family = ReadRichTextStyleValue(QStringLiteral("font-family"), dict);
    if (family.isEmpty() && doc)
        family = DescendantFontFamily(doc, fontName);
    if (family.isEmpty()) {
        // The font resource's own name stands for the family when the style names none.
        family = fontName;
    }
    if (family.isEmpty())
        family = QApplication::font().family();
    setFrameStyle(QFrame::NoFrame);
    document()->setDocumentMargin(zoom * borderWidth + innerMargin);
    fontSize = shape->GetFontSize();
    textColor = ReadRichTextColor(shape);
    if (!textColor.isValid())
        textColor = Qt::black;
    QString text;
    const QString rc = dict ? ReadText(dict, "RC") : QString();
    if (!rc.isEmpty()) {
        // The markup is used only for its text, through a scratch document; formatting comes from
        // the members. Double spaces are protected from collapsing, and toPlainText turns the
        // no-break spaces back into ordinary ones. Carriage-return entities become line breaks.
        QString html = rc;
        html.replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;"));
        html.replace(QStringLiteral("<br />"), QStringLiteral("<br>"));
        html.replace(QStringLiteral("&#13;"), QStringLiteral("<br>"));
        QTextDocument scratch;
        scratch.setHtml(html);
        text = scratch.toPlainText();
    } else {
        text = shape->GetContents();
    }
    setPlainText(text);
    alignment = dict && dict->KeyExist("Q") ? dict->GetIntegerBy("Q") : 0;
    textColorChange(textColor);
    textAlignChange(alignment);
    textFamilyChange(family);
    textItalicChange(italic);
    textBoldChange(bold);
    show();
    setFocus(Qt::OtherFocusReason);
    // textSizeChange ignores sizes that are not positive, so the document would keep an unrelated
    // size without this fallback.
    if (fontSize <= 0)
        fontSize = 12;
    textSizeChange(fontSize);
    QFont f = currentFont();
    f.setFamily(fontFamily);
    f.setPointSizeF(fontSize * zoom / 1.33);
    if (!f.family().isEmpty())
        document()->setDefaultFont(f);
    if (isNewAnnot)
        selectAll();
    // Runs from the event loop, hence after the constructor has returned.
    QTimer::singleShot(5, this, &AnnotTextEdit::PlaceGrips);
}

// ---- writing -------------------------------------------------------------------------------------------------

PDFPaintDevice* AnnotTextEdit::GetPaintDevice() {
    if (!paintDevice) {
        CPDF_Document* doc = shape ? shape->GetDocument() : nullptr;
        if (!formResources && doc) {
            CPDF_Dictionary* root = doc->GetRoot();
            // With a form in the document, fonts go into the form's default resources. Otherwise a
            // dictionary owned by the editor collects them, and no form is added to the document
            // just for this.
            if (root && root->GetDictBy("AcroForm")) {
                formResources = EnsurePDFPath(QStringLiteral("AcroForm/DR"), doc);
            } else {
                ownResources = std::make_unique<CPDF_Dictionary>();
                formResources = ownResources.get();
            }
        }
        double scale = 1.33;
        // Above 96 dpi the scale grows in proportion: 144 dpi gives 1.33 * 1.5 = 1.995.
        if (logicalDpiX() > 96)
            scale *= logicalDpiX() / 96.0;
        const QRect target(0, 0, frame ? frame->width() : width(), frame ? frame->height() : height());
        paintDevice = std::make_unique<PDFPaintDevice>(size(), target, scale, &appearanceContent, doc, formResources,
                                                       nullptr);
    }
    return paintDevice.get();
}

// Paints the appearance first, then uses the font names found in the painted content for the
// resources and the DA entry. It returns without touching the annotation if there is no
// dictionary, document or frame.
void AnnotTextEdit::WriteAnnotation(AnnotShape* target) {
    CPDF_Dictionary* dict = target ? target->GetAnnotDict() : nullptr;
    CPDF_Document* doc = target ? target->GetDocument() : nullptr;
    if (!dict || !doc || !frame)
        return;
    // The panel's values when one is attached, else the editor's own.
    if (panel) {
        textColor = panel->GetTextColor();
        fontSize = panel->GetFontSize() > 0 ? panel->GetFontSize() : fontSize;
        lineColor = panel->GetLineColor();
        if (!panel->GetFontFamily().isEmpty())
            fontFamily = panel->GetFontFamily();
        bold = panel->IsBold();
        italic = panel->IsItalic();
    }
    // Applies the values just taken from the panel to the document, because the drawing below uses
    // the document's formats and not the members. The size may alter the geometry, so the margins
    // are computed afterwards.
    textColorChange(textColor);
    textSizeChange(fontSize);
    UpdateMargins();

    const int m = int(innerMargin);
    const QRect inner = geometry().adjusted(m, m, -m, -m);
    frame->updateBoundingBox();
    const QRect frameRect = frame->geometry();
    // The distance from the frame's corner to the border's corner. The margins are negative, so
    // subtracting them moves inwards: an editor at (50, 60), a frame at (40, 50) and margins of -6
    // give (16, 16).
    const QPoint offset = pos() - frameRect.topLeft() + QPoint(-margins.left(), -margins.top());
    // The gaps between the frame and the inner box are measured in screen pixels and divided by
    // the zoom: 15 pixels at zoom 1.5 become 10.
    QList<double> rd{(inner.left() - frameRect.left()) / zoom, (frameRect.bottom() - inner.bottom()) / zoom,
                     (frameRect.right() - inner.right()) / zoom, (inner.top() - frameRect.top()) / zoom};
    // Each quarter turn moves the last gap to the front, so one turn makes 1, 2, 3, 4 into 4, 1,
    // 2, 3. The mask keeps the number of turns between 0 and 3.
    for (int i = 0; i < (rotation & 3); ++i)
        rd.prepend(rd.takeLast());
    auto rdArray = std::make_unique<CPDF_Array>();
    for (double v : rd)
        rdArray->AddNumber(float(v));

    const QRect border(QPoint(0, 0), borderRect.size());
    // Emptied before painting so that content from an earlier write is not kept in front of the
    // new content.
    appearanceContent.clear();
    PDFPaintDevice* device = GetPaintDevice();
    // Must follow GetPaintDevice, which is what sets formResources. The font dictionary has to be
    // in place before text is drawn, since the fonts are entered there.
    if (formResources && !formResources->GetDictBy("Font"))
        formResources->SetAt("Font", std::make_unique<CPDF_Dictionary>());
    PDFPaintEngine* engine = device->Engine();
    // The device may have been created earlier, when the frame had another size.
    engine->TargetRect() = QRect(0, 0, frameRect.width(), frameRect.height());
    target->EnsureOwnAppearance();
    target->UpdateBounds();
    const bool visibleBorder = borderWidth > 0 && lineColor != QColor(Qt::transparent);
    {
        // The inner scope ends the painter before the fonts are embedded and the content is read.
        QPainter painter(device);
        painter.setPen(visibleBorder ? BorderPen() : QPen(Qt::NoPen));
        PaintAppearanceExtras(painter);
        engine->PushState();
        // The vertical shift is negated because PDF's y axis points up while the widget's points
        // down.
        engine->Translate(float(offset.x()), float(-offset.y()));
        if (fillColor == QColor(Qt::transparent)) {
            // With neither a fill nor a border there is no rectangle to draw. A filled box without
            // a border uses the empty pen set above.
            painter.setBrush(Qt::NoBrush);
            if (visibleBorder)
                painter.drawRect(border);
        } else {
            painter.setBrush(QBrush(fillColor));
            painter.drawRect(border);
        }
        // The text goes where the editor shows it: from the border's corner to the viewport's.
        engine->Translate(float(margins.left() + viewport()->x()), float(-(margins.top() + viewport()->y())));
        painter.setPen(QPen(textColor));
        document()->drawContents(&painter);
        engine->PopState();
    }
    // The glyphs go into the fonts now and the document's fonts are read again, so that the
    // screen draws the codes of this content with the same font program the file will hold.
    engine->EmbedFonts();

    // The font names the content uses, as the engine entered them in the form's resources.
    QStringList fontNames;
    // Finds font selections such as "/F1 12 Tf" and captures "F1". Names are kept once each in
    // order of first use, and the first becomes the font of the DA entry.
    const QRegularExpression tf(QStringLiteral("/([^\\s/\\[\\]<>()]+)\\s+[-0-9.]+\\s+Tf"));
    for (auto it = tf.globalMatch(QString::fromLatin1(appearanceContent)); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!fontNames.contains(name))
            fontNames << name;
    }
    CPDF_Dictionary* drFonts = formResources ? formResources->GetDictBy("Font") : nullptr;
    QString fontName = fontNames.isEmpty() ? QString() : FindFontResourceKey(fontNames.first(), drFonts);
    if (fontNames.isEmpty())
        qDebug("Failed to add font");

    auto streamDict = std::make_unique<CPDF_Dictionary>();
    streamDict->SetAtName("Type", "XObject");
    streamDict->SetAtName("Subtype", "Form");
    streamDict->SetAtRect("BBox", CFX_FloatRect(0, 0, float(frameRect.width()), float(frameRect.height())));
    streamDict->SetAt("Matrix", CreateRotationMatrixArray(rotation & 3));
    auto resources = std::make_unique<CPDF_Dictionary>();
    auto fonts = std::make_unique<CPDF_Dictionary>();
    for (const QString& name : fontNames) {
        const CFX_ByteString key = CFX_ByteString::FromQString(name);
        CPDF_Object* entry = drFonts ? drFonts->GetElement(key) : nullptr;
        if (!entry)
            continue;
        // The appearance refers to the same font objects as the form instead of copying them. A
        // font without an object number cannot be referenced and is left out.
        if (entry->IsReference())
            fonts->SetAtReference(key, doc, entry->AsReference()->GetRefObjNum());
        else if (CPDF_Object* direct = drFonts->GetElementValue(key); direct && direct->GetObjNum())
            fonts->SetAtReference(key, doc, direct->GetObjNum());
    }
    resources->SetAt("Font", std::move(fonts));
    streamDict->SetAt("Resources", std::move(resources));
    auto stream = std::make_unique<CPDF_Stream>(
        reinterpret_cast<const uint8_t*>(appearanceContent.constData()), size_t(appearanceContent.size()),
        std::move(streamDict));
    dict->SetAt("RD", std::move(rdArray));
    const FX_DWORD streamNum = doc->AddIndirectObject(std::move(stream));
    CPDF_Dictionary* ap = dict->GetDictBy("AP");
    // An AP dictionary that is already present is reused, and only its N entry is set.
    if (!ap) {
        dict->SetAt("AP", std::make_unique<CPDF_Dictionary>());
        ap = dict->GetDictBy("AP");
    }
    ap->SetAtReference("N", doc, streamNum);
    dict->SetAtInteger("Q", alignment);

    target->SetReplyText(toPlainText(), target->GetObjNum());
    // A width of 0 makes LoadFromAnnotation open the comment with a transparent border next time.
    target->SetBorderWidth(visibleBorder ? int(borderWidth) : 0);
    target->SetColor(fillColor);
    // The annotation's rectangle is the whole frame, the same area as the BBox above, and not just
    // the text box.
    target->SetRectFromScreen(frameRect, parentWidget() ? parentWidget()->rect() : QRect());

    const double size = fontSize;
    // DA carries the border's colour if there is one, which is how LoadFromAnnotation reads it
    // back; the text's colour is in the style. A red border with font F1 at 12 gives "1 0 0 rg /F1
    // 12 Tf".
    const QColor daColour = lineColor == QColor(Qt::transparent) ? textColor : lineColor;
    const QString da = StyleNumber(daColour.redF()) + QLatin1Char(' ') + StyleNumber(daColour.greenF()) +
                       QLatin1Char(' ') + StyleNumber(daColour.blueF()) + QStringLiteral(" rg /") + fontName +
                       QLatin1Char(' ') + StyleNumber(size) + QStringLiteral(" Tf");
    const QString sizeText = StyleNumber(size);
    // A whole size gets a decimal part, so 12 becomes "12.0pt" and 10.5 becomes "10.5pt". The
    // final semicolon is needed because ReadRichTextStyleValue finds only values that end with
    // one.
    const QString ds = QStringLiteral("font-family:") + fontFamily + QStringLiteral(";font-size:") + sizeText +
                       (sizeText.contains(QLatin1Char('.')) ? QStringLiteral("pt") : QStringLiteral(".0pt")) +
                       QStringLiteral(";color:") + textColor.name() + QStringLiteral(";font-weight:") +
                       (bold ? QStringLiteral("bold") : QStringLiteral("normal")) + QStringLiteral(";font-style:") +
                       (italic ? QStringLiteral("italic") : QStringLiteral("normal")) + QLatin1Char(';');
    dict->SetAtString("DA", CFX_ByteString::FromQString(da));
    dict->SetAtString("DS", CFX_ByteString::FromQString(ds));
    dict->RemoveAt("RC");
    // Built from the same style string as DS, so both entries agree whichever one is read.
    dict->SetAtString("RC", CFX_WideString::FromQString(QString::fromUtf8(BuildRichText(toPlainText(), ds))));
    target->SetBorderStyle(borderStyle);
    // Going through whole screen pixels rounds the coordinates, so merely opening and closing a
    // comment could shift it. If nothing changed, the original numbers are put back. This must
    // come after the steps that overwrite Rect and RD, and the bounds are then updated to match.
    if (!IsChanged() && !isNewAnnot) {
        for (const auto& entry : openEntries) {
            // A leader is always written as six numbers, whatever form it was read from.
            if (entry.second.isEmpty() || (entry.first == "CL" && entry.second.size() != 6))
                continue;
            auto numbers = std::make_unique<CPDF_Array>();
            for (float v : entry.second)
                numbers->AddNumber(v);
            dict->SetAt(CFX_ByteString(entry.first.constData()), std::move(numbers));
        }
        target->UpdateBounds();
    }
    // Dropped so that a later write creates a device for the size the editor has by then.
    paintDevice.reset();
    target->RefreshAppearance();
    CPDFResourceRegistry::Instance()->AddFontOwner(target);
}
