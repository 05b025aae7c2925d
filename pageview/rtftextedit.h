// The in-place editor of a rich-text container: a form XObject on the page whose dictionary keeps
// its editable text under "RTF". While the editor is open the container is out of sight; when
// the editor is destroyed its document is drawn into new PDF content, the container's form is
// rebuilt from it and the text is stored again under "RTF".
#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

class AnnotTextInspectorBase;
class CPDF_Document;
class PDFShape;

class RTFTextEdit : public QTextEdit {
    Q_OBJECT
public:
    RTFTextEdit(QWidget* pageView, PDFShape* container, CPDF_Document* document, int rotation);
    // Writes the text back into the container.
    ~RTFTextEdit() override;

    void SetInspector(AnnotTextInspectorBase* panel);
    void UpdateInspector();
    // The "RTF" line format: per paragraph a line "--block--", then eleven lines per fragment
    // (text, family, size, colour, background style and colour, weight, italic, underline,
    // strike-out, alignment). A fragment text that is "--block--", starts with the escape mark
    // or holds a line break is written escaped, so any text reads back as it was.
    void FromRichText(const QString& text);
    QString ToRichText() const;
    double Zoom() const { return zoom; }

signals:
    void Exit();

public slots:
    void textFamilyChange(QString f);
    void textSizeChange(double pointSize);
    void textBoldChange(bool val);
    void textItalicChange(bool val);
    void textUnderlineChange(bool val);
    void textStrikethroughChange(bool val);
    void textColorChange(QColor col);
    void textColorBackChange(QColor col);
    void textAlignChange(int i);
    void textChanged();
    void currentCharFormatChanged(QTextCharFormat format);
    void cursorPositionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Merges the format into the selection (the word under the cursor without one) and into the
    // current format.
    void ApplyCharFormat(const QTextCharFormat& format);
    void ShowFormatInInspector(const QTextCharFormat& format);
    void WriteBack();

    CPDF_Document* engineDocument = nullptr;
    double zoom = 1;
    PDFShape* shape = nullptr;
    AnnotTextInspectorBase* inspector = nullptr;
    bool updating = false;
    double fontSize = 12;
    int fontColor = 0;
    int rotation = 0;
};
