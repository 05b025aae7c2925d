// The in-place editor of page text: a transparent frame over one engine text object whose
// QTextEdit mirrors the object character by character. Every character is an invisible inline
// image exactly as wide as its advance on screen, every line a block whose top margin keeps the
// line spacing, so the QTextEdit supplies caret, selection, deletion, clipboard and undo over the
// real glyph positions while the page keeps drawing the text underneath. After every change the
// characters go back to the text object, which lays them out again.
#pragma once

#include <QColor>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QTextEdit>
#include <QVector>
#include <QWidget>

#include "engine/core/fx_coordinates.h"
#include "shapes/pdfshapetext.h"

class AnnotTextInspectorBase;

class PlainTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

    void SetTextObject(PdfShapeText* text, double zoom);
    // Builds the document from the text object; a position of 0 or more places the cursor there.
    void LoadFromTextObject(int position);
    void Reload();
    // Inserts one character of the object's font at the cursor; a character without a glyph is
    // not inserted (and reported when reporting is on). Returns 0.
    int InsertChar(QChar c);
    void InsertLineBreak(int top, int left);
    // Line feeds become line breaks; characters without a glyph are skipped.
    void InsertText(const QString& text);
    QVector<CharItem> GetCharItems() const;
    // Advances (page units, with the block's left margin) of the characters before the cursor in
    // its line; their pixel widths in widths.
    double GetAdvanceBeforeCursor(int& widths) const;
    int LineHeight() const { return lineHeight; }
    void SetReportMissingGlyph(bool on) { reportMissingGlyph = on; }

signals:
    void Update();
    void ShowErrorMessage();
    void Changed();

public slots:
    void textChanged();
    void contentsChange(int position, int charsRemoved, int charsAdded);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Registers the transparent image of a character and inserts it at the cursor.
    void InsertCharImage(QTextCursor& cursor, const QString& name, int width);
    void JoinEmptiedLine();

    double fontSize = 0;
    CFX_Matrix textMatrix;
    float xScale = 1, yScale = 1;
    QMap<QString, double> advances;
    QMap<QString, int> codes;
    int lineHeight = 10;
    double zoom = 1;
    bool updating = false;
    bool reportMissingGlyph = true;
    PdfShapeText* text = nullptr;
};

class TextEditor : public QWidget {
    Q_OBJECT
public:
    explicit TextEditor(QWidget* pageView);
    ~TextEditor() override;

    void SetZoom(double value) { zoom = value; }
    void SetTextObject(PdfShapeText* shape);
    void Open();
    PdfShapeText* GetTextObject() const { return text; }
    void InsertText(const QString& value);
    void Reload();
    void SetInspector(AnnotTextInspectorBase* panel);
    PlainTextEdit* Edit() const { return edit; }
    // Called when the editor is closed but not yet deleted: nothing more is written back.
    void Detach() { text = nullptr; }

signals:
    void Exit(int i);
    void Update();
    void ShowErrorMessage();

public slots:
    void textPlainChanged();
    void showErrorMessage();
    // The panel's format changes do not apply to page text.
    void textFamilyChange(QString) {}
    void textSizeChange(double) {}
    void textBoldChange(bool) {}
    void textItalicChange(bool) {}
    void textColorChange(QColor) {}
    void fillColorChange(QColor) {}
    void lineColorChange(QColor) {}
    void lineSizeChange(double) {}
    void lineStyleChange(int) {}
    void textAlignChange(int) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Fits the editor to its document and writes the characters back into the text object.
    void FitAndWriteBack();

    bool updating = false;
    QRectF frame;
    double zoom = 1;
    PlainTextEdit* edit = nullptr;
    bool reportMissingGlyphs = true;
    PdfShapeText* text = nullptr;
    QObject* panel = nullptr;
};

// Paints the two outlines of an in-place editor frame: white inside the rectangle, blue inside that.
void PaintEditorOutline(QWidget* widget, const QRect& rect, int inset);
