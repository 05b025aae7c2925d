/*
 * Provides a code editor whose highlighter is also its brace scanner. highlightBlock colours one
 * line at a time and leaves the offsets of its braces in the block's user data; brace matching,
 * the cursor highlights and folding read those records and not the text, so a brace in a string or
 * comment takes no part. The strip on the left hands painting and clicks back to the editor.
 * Whether a block is folded is not stored but read from the visibility of its lines. Completion
 * draws on the same word tables that choose the colours.
 */
#include "scripting/jsedit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include <algorithm>

namespace {

// Offsets count from the start of the line, so text added in earlier lines does not make them
// wrong. The block owns the object and deletes it when new user data is set.
class BraceData : public QTextBlockUserData {
public:
    JSBraceList braces;
    QVector<int> all;  // every brace of the line in text order
};

// Null for a line without braces too. The cast holds because highlightBlock is what sets user data
// on these blocks.
BraceData* DataOf(const QTextBlock& block) {
    return block.isValid() ? static_cast<BraceData*>(block.userData()) : nullptr;
}

// Whether the scanner recorded a brace at the document position (one in a string or a comment
// is not).
bool IsRecordedBrace(const QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    BraceData* data = DataOf(block);
    return data && data->all.contains(position - block.position());
}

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

const char* const kBuiltIns[] = {
    "Object", "prototype", "create", "defineProperty", "defineProperties", "getOwnPropertyDescriptor", "keys",
    "getOwnPropertyNames", "constructor", "__parent__", "__proto__", "__defineGetter__", "__defineSetter__", "eval",
    "hasOwnProperty", "isPrototypeOf", "__lookupGetter__", "__lookupSetter__", "__noSuchMethod__",
    "propertyIsEnumerable", "toSource", "toLocaleString", "toString", "unwatch", "valueOf", "watch", "Function",
    "arguments", "arity", "caller", "length", "name", "apply", "bind", "call", "String", "fromCharCode", "charAt",
    "charCodeAt", "concat", "indexOf", "lastIndexOf", "localCompare", "match", "quote", "replace", "search", "slice",
    "split", "substr", "substring", "toLocaleLowerCase", "toLocaleUpperCase", "toLowerCase", "toUpperCase", "trim",
    "trimLeft", "trimRight", "Array", "isArray", "index", "input", "pop", "push", "reverse", "shift", "sort",
    "splice", "unshift", "join", "filter", "forEach", "every", "map", "some", "reduce", "reduceRight", "RegExp",
    "global", "ignoreCase", "lastIndex", "multiline", "source", "exec", "test", "JSON", "parse", "stringify",
    "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent", "isFinite", "isNaN", "parseFloat",
    "parseInt", "Infinity", "NaN", "undefined", "Math", "E", "LN2", "LN10", "LOG2E", "LOG10E", "PI", "SQRT1_2",
    "SQRT2", "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max", "min", "pow",
    "random", "round", "sin", "sqrt", "tan", "document", "window", "navigator", "userAgent"};

}  // namespace

const QSet<QString>& JSHighlighter::Keywords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : kKeywords)
            set.insert(QLatin1String(word));
        return set;
    }();
    return words;
}

const QSet<QString>& JSHighlighter::BuiltIns() {
    // The word "undefined" stands in both tables; the subtraction leaves it a keyword, and the two
    // sets share no word.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : kBuiltIns)
            set.insert(QLatin1String(word));
        // A keyword keeps the keyword colour.
        return set - Keywords();
    }();
    return words;
}

JSHighlighter::JSHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    SetDark(false);
}

void JSHighlighter::SetMark(const QString& text, Qt::CaseSensitivity sensitivity) {
    mark_ = text;
    markSensitivity_ = sensitivity;
    rehighlight();
}

void JSHighlighter::SetDark(bool dark) {
    keyword_.setForeground(dark ? QColor(0x82, 0xAA, 0xFF) : QColor(0x00, 0x00, 0xB0));
    keyword_.setFontWeight(QFont::Bold);
    string_.setForeground(dark ? QColor(0xC3, 0xE8, 0x8D) : QColor(0x00, 0x80, 0x00));
    number_.setForeground(dark ? QColor(0xF7, 0x8C, 0x6C) : QColor(0x80, 0x00, 0x80));
    comment_.setForeground(dark ? QColor(0x90, 0x90, 0x90) : QColor(0x80, 0x80, 0x80));
    comment_.setFontItalic(true);
    builtIn_.setForeground(dark ? QColor(0x9C, 0xB6, 0xD4) : QColor(0x00, 0x80, 0x80));
    marker_.setBackground(dark ? QColor(0xDB, 0xF7, 0x6C) : QColor(0xFF, 0xFF, 0x00));
    marker_.setForeground(QColor(0x00, 0x00, 0x00));
    dark_ = dark;
    rehighlight();
}

// Later setFormat calls overwrite earlier ones, and the order rests on that: words, numbers, then
// strings and comments, then marks. A keyword within quotes is first coloured as a keyword and
// ends up in the string colour.
void JSHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z_$][A-Za-z0-9_$]*\\b"));
    static const QRegularExpression number(QStringLiteral("\\b\\d+(\\.\\d+)?([eE][-+]?\\d+)?\\b"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (Keywords().contains(m.captured()))
            setFormat(m.capturedStart(), m.capturedLength(), keyword_);
        else if (BuiltIns().contains(m.captured()))
            setFormat(m.capturedStart(), m.capturedLength(), builtIn_);
    }
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), number_);
    }
    // Strings, comments and braces in one pass, carrying an open block comment to the next line.
    JSBraceList braces;
    QVector<int> all;
    // State 1 means the line before ended inside a block comment. The first line gets -1 and so
    // starts outside.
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
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string. A backslash at the end of the line just ends the loop.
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
            all << i;
        } else if (c == '}') {
            braces.closing << i;
            all << i;
        }
    }
    if (!quote.isNull())
        setFormat(stringStart, text.size() - stringStart, string_);
    if (inComment)
        setFormat(commentStart, text.size() - commentStart, comment_);
    setCurrentBlockState(inComment ? 1 : 0);
    // Found text is marked over the colours, overlapping occurrences too.
    if (!mark_.isEmpty())
        for (int at = text.indexOf(mark_, 0, markSensitivity_); at >= 0;
             at = text.indexOf(mark_, at + 1, markSensitivity_))
            setFormat(at, mark_.size(), marker_);
    // A line without braces keeps no list, so a removed brace leaves nothing behind to fold.
    if (braces.opening.isEmpty() && braces.closing.isEmpty()) {
        setCurrentBlockUserData(nullptr);
    } else {
        // The block takes ownership and deletes the former record, so a pointer from DataOf must
        // not be kept across a highlighting pass.
        auto* data = new BraceData;
        data->braces = braces;
        data->all = all;
        setCurrentBlockUserData(data);
    }
}

// The order matters: numbers_ and highlighter_ have no initial value, resizeEvent uses the one and
// updateCursor the other, so both are created before the signals are connected and before the two
// closing calls.
JSEdit::JSEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("JSEdit"));
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    numbers_ = new NumberArea(this);
    highlighter_ = new JSHighlighter(document());
    highlighter_->SetDark(palette().color(QPalette::Base).lightness() < 128);
    QStringList words = (JSHighlighter::Keywords() + JSHighlighter::BuiltIns()).values();
    std::sort(words.begin(), words.end());
    completer_ = new QCompleter(new QStringListModel(words, this), this);
    completer_->setWidget(this);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &JSEdit::InsertCompletion);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &JSEdit::updateCursor);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            numbers_->scroll(0, dy);
        else
            numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    });
    UpdateMargins();
    updateCursor();
}

void JSEdit::mark(const QString& text, Qt::CaseSensitivity sensitivity) {
    highlighter_->SetMark(text, sensitivity);
}

void JSEdit::setBracketsMatchingEnabled(bool enable) {
    bracketsMatching_ = enable;
    updateCursor();
}

void JSEdit::setTextWrapEnabled(bool enable) {
    textWrap_ = enable;
    setLineWrapMode(enable ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// Walks down from "{" and up from "}", adding 1 for a brace of the same kind and taking 1 off for
// the other, until the depth is 0. In "{ { } }" from position 0, the brace at 2 makes it 2, the
// one at 4 makes it 1 and the one at 6 makes it 0, so 6 is returned.
int JSEdit::MatchingBrace(int position) const {
    const QTextDocument* doc = document();
    if (!IsRecordedBrace(doc, position))
        return -1;
    const bool forward = doc->characterAt(position) == QLatin1Char('{');
    const QChar same = forward ? QLatin1Char('{') : QLatin1Char('}');
    int depth = 1;
    for (QTextBlock block = doc->findBlock(position); block.isValid(); block = forward ? block.next() : block.previous()) {
        BraceData* data = DataOf(block);
        if (!data)
            continue;
        for (int k = 0; k < data->all.size(); ++k) {
            const int a = block.position() + data->all[forward ? k : data->all.size() - 1 - k];
            // Drops the starting brace and those on its far side. This concerns the starting line;
            // positions in the other lines visited pass the test.
            if (forward ? a <= position : a >= position)
                continue;
            depth += doc->characterAt(a) == same ? 1 : -1;
            if (depth == 0)
                return a;
        }
    }
    return -1;
}

void JSEdit::updateCursor() {
    if (isReadOnly()) {
        setExtraSelections({});
        return;
    }
    matched_.clear();
    unmatched_.clear();
    const int p = textCursor().position();
    if (bracketsMatching_) {
        // The cursor stands between two characters: "{" is looked for after it and "}" before it.
        // With the cursor in the middle of "}{" both are handled, and in the middle of "{}"
        // neither is.
        if (IsRecordedBrace(document(), p) && document()->characterAt(p) == QLatin1Char('{')) {
            const int match = MatchingBrace(p);
            (match >= 0 ? matched_ : unmatched_) << p;
            if (match >= 0)
                matched_ << match;
        }
        if (p > 0 && IsRecordedBrace(document(), p - 1) && document()->characterAt(p - 1) == QLatin1Char('}')) {
            const int match = MatchingBrace(p - 1);
            (match >= 0 ? matched_ : unmatched_) << p - 1;
            if (match >= 0)
                matched_ << match;
        }
    }
    const bool dark = highlighter_->IsDark();
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection line;
    line.format.setBackground(dark ? QColor(0x1E, 0x34, 0x6B) : QColor(255, 255, 192));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    line.cursor.clearSelection();
    selections << line;
    auto brace = [&](int position, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(colour);
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(position);
        selection.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        selections << selection;
    };
    for (int position : matched_)
        brace(position, dark ? QColor(0x1A, 0xB0, 0xA6) : QColor(180, 238, 180));
    for (int position : unmatched_)
        brace(position, dark ? QColor(0xA8, 0x22, 0x24) : QColor(224, 128, 128));
    setExtraSelections(selections);
}

// Reads back from the cursor to the first character that is no letter, digit, "_" or "$": after "x
// = my_v" it gives "my_v", after "x." an empty string.
QString JSEdit::WordBeforeCursor() const {
    const QTextCursor cursor = textCursor();
    const QString text = cursor.block().text().left(cursor.positionInBlock());
    int start = text.size();
    while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('_') ||
                         text.at(start - 1) == QLatin1Char('$')))
        --start;
    return text.mid(start);
}

void JSEdit::Complete() {
    const QString prefix = WordBeforeCursor();
    completer_->setCompletionPrefix(prefix);
    QAbstractItemView* popup = completer_->popup();
    if (completer_->completionCount() == 0 ||
        (completer_->completionCount() == 1 && completer_->currentCompletion() == prefix)) {
        popup->hide();
        return;
    }
    popup->setCurrentIndex(completer_->completionModel()->index(0, 0));
    QRect rect = cursorRect();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    completer_->complete(rect);
}

// Inserts just the missing end: with "fun" typed, "function" adds "ction". This relies on
// case-sensitive completion, by which the typed part equals the start of the word.
void JSEdit::InsertCompletion(const QString& word) {
    if (completer_->widget() != this)
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(word.mid(WordBeforeCursor().size()));
    setTextCursor(cursor);
}

void JSEdit::keyPressEvent(QKeyEvent* event) {
    if (completer_->popup()->isVisible()) {
        // QCompleter shows a popup key to the editor first and acts on it itself when it comes
        // back ignored. Handled here, Return would break the line and not pick the word.
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The popup takes these keys.
            event->ignore();
            return;
        default: break;
        }
    }
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        Complete();
        return;
    }
    // The base class goes first, so WordBeforeCursor below already sees the new character.
    QPlainTextEdit::keyPressEvent(event);
    const QString typed = event->text();
    // Backspace sends a control character, which does not count here, so it closes an open popup.
    // Typing "f", "u", "n" calls Complete at the third letter.
    const bool wordCharacter =
        !typed.isEmpty() && (typed.at(0).isLetterOrNumber() || typed.at(0) == QLatin1Char('_'));
    if (wordCharacter && WordBeforeCursor().size() >= 3)
        Complete();
    else if (completer_->popup()->isVisible() && (!wordCharacter || WordBeforeCursor().isEmpty()))
        completer_->popup()->hide();
}

// With 120 lines the loop runs for 120 and 12, giving 3 digits. The last term is a square as wide
// as the font is high; PaintNumbers draws the marker in it.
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

// Compares counts, not places, so a line such as "} else {" with one of each starts no fold. To
// the surplus of the start line the counts of the lines below are added until nothing is open;
// that line is the end. Returns -1 when the document ends first.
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

// The last line of the document has no next one and so is not folded.
bool JSEdit::IsFolded(int blockNumber) const {
    const QTextBlock next = document()->findBlockByNumber(blockNumber + 1);
    return next.isValid() && !next.isVisible();
}

bool JSEdit::ToggleFold(int blockNumber) {
    const QTextBlock start = document()->findBlockByNumber(blockNumber);
    const int end = start.isValid() ? BlockEndOfFold(start) : -1;
    // Also covers -1, and an end right on the next line, where there is nothing between to hide.
    if (end <= blockNumber + 1)
        return false;
    // Read once before the loop, because the first setVisible changes what IsFolded answers.
    const bool show = IsFolded(blockNumber);
    // The closing line stays shown, so the block reads "{ … }".
    for (QTextBlock block = start.next(); block.isValid() && block.blockNumber() < end; block = block.next()) {
        block.setVisible(show);
        // A wrapped line takes back the rows of its layout.
        block.setLineCount(show ? std::max(1, block.layout() ? block.layout()->lineCount() : 1) : 0);
    }
    // Changing the visibility does not lay out the text again; this makes the layout take up the
    // new heights. The strip is a widget of its own and needs its own update.
    document()->markContentsDirty(start.position(), document()->findBlockByNumber(end).position() - start.position());
    viewport()->update();
    numbers_->update();
    return true;
}

// Must run from the paint event of the strip, as it opens a painter on it. Starts at the first
// visible block and adds heights downwards until it is below the area to repaint.
void JSEdit::PaintNumbers(QPaintEvent* event) {
    QPainter painter(numbers_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int marker = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        // A hidden line has height 0 and gets no number, so the numbers jump across a fold.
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
