// The text editor of a signature's custom appearance text: a rich-text editor exactly as large
// as the signature preview, a small format bar and buttons that insert the certificate
// placeholders ("<<name>>" and the like), which the exported HTML holds escaped.
#pragma once

#include <QDialog>
#include <QTextCharFormat>

class QFontComboBox;
class QSpinBox;
class QTextEdit;
class QToolButton;
class QtColorComboBox;

class TextEditDlg : public QDialog {
    Q_OBJECT
public:
    TextEditDlg(const QSize& editorSize, QWidget* parent = nullptr);

    void SetHtml(const QString& html);
    QString GetHtml() const;
    QTextEdit* Editor() const { return editor_; }

    // Format changes: with no selection they apply to the word under the cursor and to what is
    // typed next.
    void TextFamily(const QString& family);
    void TextSize(double size);
    void FontColor(const QColor& color);
    void FillColor(const QColor& color);
    void TextBold(bool on);
    void TextItalic(bool on);
    void TextUnderline(bool on);
    void TextStrikethrough(bool on);
    void Align(Qt::Alignment alignment);
    // Inserts a placeholder as plain text at the cursor.
    void AddPlaceholder(const QString& placeholder);

signals:
    void textChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MergeFormat(const QTextCharFormat& format);
    void CurrentCharFormatChanged(const QTextCharFormat& format);
    void CursorPositionChanged();

    QTextEdit* editor_ = nullptr;
    QFontComboBox* family_ = nullptr;
    QSpinBox* size_ = nullptr;
    QtColorComboBox* fontColor_ = nullptr;
    QtColorComboBox* fillColor_ = nullptr;
    QToolButton *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr, *strike_ = nullptr;
    QToolButton *left_ = nullptr, *center_ = nullptr, *right_ = nullptr;
    bool busy_ = false;
};
