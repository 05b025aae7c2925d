// The JavaScript editor of the script dialogs and the console: line numbers, highlighting of
// keywords, built-in names, strings, numbers and comments, folding of brace blocks from the
// number area, the current line and matching braces shown, found text marked, completion of
// keywords and built-in names (Ctrl+Space, or after three letters), and wrapping of long lines.
#pragma once

#include <QPlainTextEdit>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QCompleter;

class JSHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit JSHighlighter(QTextDocument* document);
    // Colours for a dark or a light background.
    void SetDark(bool dark);
    bool IsDark() const { return dark_; }
    // Every occurrence of text (overlapping ones too) is shown on the marker colour; an empty
    // text marks nothing.
    void SetMark(const QString& text, Qt::CaseSensitivity sensitivity);
    QString MarkText() const { return mark_; }
    static const QSet<QString>& Keywords();
    static const QSet<QString>& BuiltIns();

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_, builtIn_, string_, number_, comment_, marker_;
    QString mark_;
    Qt::CaseSensitivity markSensitivity_ = Qt::CaseInsensitive;
    bool dark_ = false;
};

// The braces of one line, kept in its block's user data: the folding reads them.
struct JSBraceList {
    QVector<int> opening;  // positions of "{"
    QVector<int> closing;  // positions of "}"
};

class JSEdit : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool bracketsMatchingEnabled READ IsBracketsMatchingEnabled WRITE setBracketsMatchingEnabled)
    Q_PROPERTY(bool textWrapEnabled READ IsTextWrapEnabled WRITE setTextWrapEnabled)
public:
    explicit JSEdit(QWidget* parent = nullptr);
    bool IsBracketsMatchingEnabled() const { return bracketsMatching_; }
    bool IsTextWrapEnabled() const { return textWrap_; }
    // The document positions shown as a matching brace pair and as braces without partner.
    QList<int> MatchedBraces() const { return matched_; }
    QList<int> UnmatchedBraces() const { return unmatched_; }
    // The document position of the brace that matches the one at position; -1 for none.
    int MatchingBrace(int position) const;
    QCompleter* Completer() const { return completer_; }
    // Offers the keywords and built-in names that start with the word before the cursor.
    void Complete();
    int LineNumberAreaWidth() const;
    // Hides the lines of the brace block that starts on the line (block number); again shows them.
    bool ToggleFold(int blockNumber);
    bool IsFolded(int blockNumber) const;
    // The brace list of a line as the highlighter left it (empty when the line has none).
    JSBraceList Braces(int blockNumber) const;
    JSHighlighter* Highlighter() const { return highlighter_; }
    void PaintNumbers(QPaintEvent* event);

public slots:
    void mark(const QString& text, Qt::CaseSensitivity sensitivity);
    void mark(const QString& text) { mark(text, Qt::CaseInsensitive); }
    void setBracketsMatchingEnabled(bool enable);
    void setTextWrapEnabled(bool enable);
    // The current line and the brace highlights, after every cursor move.
    void updateCursor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateMargins();
    void InsertCompletion(const QString& word);
    QString WordBeforeCursor() const;
    bool bracketsMatching_ = true;
    bool textWrap_ = true;
    QList<int> matched_, unmatched_;
    QCompleter* completer_ = nullptr;
    int BlockEndOfFold(const QTextBlock& start) const;
    QWidget* numbers_;
    JSHighlighter* highlighter_;
};
