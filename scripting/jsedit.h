// The JavaScript editor of the script dialogs and the console: line numbers, highlighting of
// keywords, strings, numbers and comments, and folding of brace blocks from the number area.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class JSHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit JSHighlighter(QTextDocument* document);
    // Colours for a dark or a light background.
    void SetDark(bool dark);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_, string_, number_, comment_;
};

// The braces of one line, kept in its block's user data: the folding reads them.
struct JSBraceList {
    QVector<int> opening;  // positions of "{"
    QVector<int> closing;  // positions of "}"
};

class JSEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit JSEdit(QWidget* parent = nullptr);
    int LineNumberAreaWidth() const;
    // Hides the lines of the brace block that starts on the line (block number); again shows them.
    bool ToggleFold(int blockNumber);
    bool IsFolded(int blockNumber) const;
    // The brace list of a line as the highlighter left it (empty when the line has none).
    JSBraceList Braces(int blockNumber) const;
    JSHighlighter* Highlighter() const { return highlighter_; }
    void PaintNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateMargins();
    int BlockEndOfFold(const QTextBlock& start) const;
    QWidget* numbers_;
    JSHighlighter* highlighter_;
};
