#include "scripting/jsedit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

class BraceData : public QTextBlockUserData {
public:
    JSBraceList braces;
};

class NumberArea : public QWidget {
public:
    explicit NumberArea(JSEdit* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return QSize(editor_->LineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->PaintNumbers(event); }
    void mousePressEvent(QMouseEvent* event) override {
        QTextCursor cursor = editor_->cursorForPosition(QPoint(0, event->pos().y()));
        editor_->ToggleFold(cursor.block().blockNumber());
    }

private:
    JSEdit* editor_;
};

const char* const kKeywords[] = {"break",  "case",   "catch", "const",  "continue", "default", "delete",
                                 "do",     "else",   "false", "finally", "for",     "function", "if",
                                 "in",     "instanceof", "let", "new",   "null",     "return",  "switch",
                                 "this",   "throw",  "true",  "try",    "typeof",   "undefined", "var",
                                 "void",   "while",  "with"};

}  // namespace

JSHighlighter::JSHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    SetDark(false);
}

void JSHighlighter::SetDark(bool dark) {
    keyword_.setForeground(dark ? QColor(0x82, 0xAA, 0xFF) : QColor(0x00, 0x00, 0xB0));
    keyword_.setFontWeight(QFont::Bold);
    string_.setForeground(dark ? QColor(0xC3, 0xE8, 0x8D) : QColor(0x00, 0x80, 0x00));
    number_.setForeground(dark ? QColor(0xF7, 0x8C, 0x6C) : QColor(0x80, 0x00, 0x80));
    comment_.setForeground(dark ? QColor(0x90, 0x90, 0x90) : QColor(0x80, 0x80, 0x80));
    comment_.setFontItalic(true);
    rehighlight();
}

void JSHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z_$][A-Za-z0-9_$]*\\b"));
    static const QRegularExpression number(QStringLiteral("\\b\\d+(\\.\\d+)?([eE][-+]?\\d+)?\\b"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (const char* keyword : kKeywords)
            if (m.captured() == QLatin1String(keyword)) {
                setFormat(m.capturedStart(), m.capturedLength(), keyword_);
                break;
            }
    }
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), number_);
    }
    // Strings, comments and braces in one pass, carrying an open block comment to the next line.
    JSBraceList braces;
    bool inComment = previousBlockState() == 1;
    int commentStart = 0;
    QChar quote;
    int stringStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inComment) {
            if (c == '*' && i + 1 < text.size() && text.at(i + 1) == '/') {
                setFormat(commentStart, i + 2 - commentStart, comment_);
                inComment = false;
                ++i;
            }
            continue;
        }
        if (!quote.isNull()) {
            if (c == '\\')
                ++i;
            else if (c == quote) {
                setFormat(stringStart, i + 1 - stringStart, string_);
                quote = QChar();
            }
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text.at(i + 1) == '/') {
            setFormat(i, text.size() - i, comment_);
            break;
        }
        if (c == '/' && i + 1 < text.size() && text.at(i + 1) == '*') {
            inComment = true;
            commentStart = i;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            stringStart = i;
        } else if (c == '{') {
            braces.opening << i;
        } else if (c == '}') {
            braces.closing << i;
        }
    }
    if (!quote.isNull())
        setFormat(stringStart, text.size() - stringStart, string_);
    if (inComment)
        setFormat(commentStart, text.size() - commentStart, comment_);
    setCurrentBlockState(inComment ? 1 : 0);
    // A line without braces keeps no list, so a removed brace leaves nothing behind to fold.
    if (braces.opening.isEmpty() && braces.closing.isEmpty()) {
        setCurrentBlockUserData(nullptr);
    } else {
        auto* data = new BraceData;
        data->braces = braces;
        setCurrentBlockUserData(data);
    }
}

JSEdit::JSEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("JSEdit"));
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    numbers_ = new NumberArea(this);
    highlighter_ = new JSHighlighter(document());
    highlighter_->SetDark(palette().color(QPalette::Base).lightness() < 128);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            numbers_->scroll(0, dy);
        else
            numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    });
    UpdateMargins();
}

int JSEdit::LineNumberAreaWidth() const {
    int digits = 1;
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    // Room for the digits and the fold marker.
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + fontMetrics().height();
}

void JSEdit::UpdateMargins() {
    setViewportMargins(LineNumberAreaWidth(), 0, 0, 0);
}

void JSEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    numbers_->setGeometry(QRect(r.left(), r.top(), LineNumberAreaWidth(), r.height()));
}

JSBraceList JSEdit::Braces(int blockNumber) const {
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    auto* data = block.isValid() ? static_cast<BraceData*>(block.userData()) : nullptr;
    return data ? data->braces : JSBraceList();
}

int JSEdit::BlockEndOfFold(const QTextBlock& start) const {
    auto* data = static_cast<BraceData*>(start.userData());
    if (!data || data->braces.opening.size() <= data->braces.closing.size())
        return -1;
    int depth = data->braces.opening.size() - data->braces.closing.size();
    for (QTextBlock block = start.next(); block.isValid(); block = block.next()) {
        if (auto* d = static_cast<BraceData*>(block.userData()))
            depth += d->braces.opening.size() - d->braces.closing.size();
        if (depth <= 0)
            return block.blockNumber();
    }
    return -1;
}

bool JSEdit::IsFolded(int blockNumber) const {
    const QTextBlock next = document()->findBlockByNumber(blockNumber + 1);
    return next.isValid() && !next.isVisible();
}

bool JSEdit::ToggleFold(int blockNumber) {
    const QTextBlock start = document()->findBlockByNumber(blockNumber);
    const int end = start.isValid() ? BlockEndOfFold(start) : -1;
    if (end <= blockNumber + 1)
        return false;
    const bool show = IsFolded(blockNumber);
    // The closing line stays shown, so the block reads "{ … }".
    for (QTextBlock block = start.next(); block.isValid() && block.blockNumber() < end; block = block.next()) {
        block.setVisible(show);
        block.setLineCount(show ? 1 : 0);
    }
    document()->markContentsDirty(start.position(), document()->findBlockByNumber(end).position() - start.position());
    viewport()->update();
    numbers_->update();
    return true;
}

void JSEdit::PaintNumbers(QPaintEvent* event) {
    QPainter painter(numbers_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int marker = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawText(0, top, numbers_->width() - marker - 2, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
            if (BlockEndOfFold(block) > block.blockNumber())
                painter.drawText(numbers_->width() - marker, top, marker, marker, Qt::AlignCenter,
                                 IsFolded(block.blockNumber()) ? QStringLiteral("+") : QStringLiteral("-"));
        }
        block = block.next();
        top += height;
    }
}
