// The in-place editor of a free-text comment (typewriter and callout): one uniform character
// format, an alignment, a border and a fill; it reads the annotation when it opens and writes
// the text, its styles and a new appearance back when it is destroyed.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QVector>

#include <array>
#include <memory>

#include "pageview/annotframe.h"
#include "pageview/annottextinspectorbase.h"

class AnnotShape;
class CPDF_Dictionary;
class PDFPaintDevice;
class QPainter;

// The value of a style property ("font-family", "color" ...) from the annotation's rich text,
// or its default style when it has none; empty when absent.
QString ReadRichTextStyleValue(const QString& name, CPDF_Dictionary* annotDict);
// The text colour of a free-text comment: its style's "color", else the shape's text colour.
QColor ReadRichTextColor(AnnotShape* shape);
// The name when the font dictionary has a key of exactly that name, else empty.
QString FindFontResourceKey(const QString& name, CPDF_Dictionary* fonts);
// The rich text written for a plain text styled with the default style.
QByteArray BuildRichText(const QString& plain, const QString& style);

// The format values the editor writes: those of an attached panel, else its own.
struct AnnotTextFormat {
    QString family;
    double size = 12;  // page points
    bool bold = false;
    bool italic = false;
    QColor textColor = Qt::black;
    QColor lineColor = Qt::transparent;
    QColor fillColor = Qt::transparent;
    double lineWidth = 1;
    int lineStyle = 0;
    int alignment = 0;
};

class AnnotTextEdit : public QTextEdit {
    Q_OBJECT
public:
    AnnotTextEdit(QWidget* pageView, AnnotShape* shape, const bool& isNew, int rotation);
    ~AnnotTextEdit() override;

    virtual bool IsCallout() { return false; }
    AnnotTextInspectorBase* GetInspector() const { return panel; }

    QRect GetFrameRect() const;
    QColor GetFillColor() const { return fillColor; }
    QColor GetLineColor() const { return lineColor; }
    int GetLineStyle() const { return borderStyle; }
    double GetLineWidth() const { return borderWidth; }
    float GetZoom() const { return float(zoom); }
    int GetRotation() const { return rotation; }
    AnnotShape* GetShape() const { return shape; }
    AnnotBoundingBoxWidget* GetFrame() const { return frame; }
    AnnotDragGrip* GetMoveGrip() { return &moveGrip; }
    AnnotSizeGrip* GetSizeGrip(int corner) { return sizeGrips[size_t(corner & 3)].get(); }
    QRect GetBorderRect() const { return borderRect; }
    // The format written at the end (the editor's own values).
    AnnotTextFormat CurrentFormat() const;
    // Point size of the text in page points.
    double GetFontSize() const { return fontSize; }

    void UpdateMargins();
    void PlaceGrips();
    // Lets go of the comment without writing it (its page is going away).
    void Abandon() { shape = nullptr; written = true; }
    // Whether the user changed the text, its format, the box or (for a callout) the leader since
    // the editor opened.
    virtual bool IsChanged() const;

signals:
    void WidgetsUpdated();
    void Exit();

public slots:
    // Attaches the text property panel: its changes restyle the editor, its values are written.
    virtual void SetInspector(AnnotTextInspectorBase* inspector);
    // New comment: takes every property from the panel; existing one: shows its own in the panel.
    virtual void SyncWithInspector();
    void textFamilyChange(const QString& family);
    void textSizeChange(double pointSize);
    void textBoldChange(bool val);
    void textItalicChange(bool val);
    void textColorChange(const QColor& colour);
    void fillColorChange(const QColor& colour);
    void lineColorChange(const QColor& colour);
    void lineSizeChange(double p);
    void lineStyleChange(int i);
    void MoveGripChange(int b);
    void textAlignChange(int i);
    void textChanged();
    void currentCharFormatChanged(const QTextCharFormat& format);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

    // Writes the annotation once; the callout editor calls it from its own destructor so that
    // its leader is painted into the appearance.
    void Finish();
    // Paints what the subclass adds to the appearance (the callout's leader), in frame pixels.
    virtual void PaintAppearanceExtras(QPainter& painter);

    void LoadFromAnnotation(const QRect& start);
    void WriteAnnotation(AnnotShape* target);
    PDFPaintDevice* GetPaintDevice();
    void MergeFormat(const QTextCharFormat& format);
    QPen BorderPen() const;

    std::unique_ptr<AnnotBoundingBoxWidget> frameOwner;
    AnnotBoundingBoxWidget* frame = nullptr;
    std::array<std::unique_ptr<AnnotSizeGrip>, 4> sizeGrips;
    AnnotDragGrip moveGrip;
    int rotation = 0;
    bool isNewAnnot = false;
    // A box made for new text widens with its longest line instead of wrapping it.
    bool widensWithText = false;
    bool syncing = false;
    double zoom = 1.0;
    AnnotShape* shape = nullptr;
    int borderStyle = 0;
    std::unique_ptr<PDFPaintDevice> paintDevice;
    double borderWidth = 0;
    QColor lineColor = Qt::transparent;
    QColor fillColor = Qt::transparent;
    QRect borderRect;
    double innerMargin = 10.0;
    QMargins margins;
    int alignment = 0;
    bool firstResize = true;
    QPointer<AnnotTextInspectorBase> panel;
    CPDF_Dictionary* formResources = nullptr;
    // The fonts' resources when the document has no interactive form: the appearance names its
    // fonts itself, and no form dictionary is made for a comment.
    std::unique_ptr<CPDF_Dictionary> ownResources;
    QByteArray appearanceContent;
    // The editor's own format values, written when no panel is attached.
    QString fontFamily;
    double fontSize = 12;
    bool bold = false, italic = false;
    QColor textColor = Qt::black;
    bool written = false;
    // As the editor opened: its text, format and box, and the comment's rectangle entries,
    // which are put back when nothing changed so that opening and closing moves nothing.
    QString openText;
    AnnotTextFormat openFormat;
    QRect openGeometry;
    QList<QPair<QByteArray, QVector<float>>> openEntries;
    void RememberOpenState();
};
