// Shape of an engine text object: a per-character picture of the object (codes, text, origins,
// boxes) and the re-lay of its characters when font, size, spacing or line height change.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include "shapes/pdfshape.h"

class CPDF_Font;
class CPDF_TextObject;

// One character handed to a text object: its origin offsets in page units (the x of the first
// item is ignored), its code in the object's font and its Unicode value (low 16 bits used).
struct CharItem {
    float x = 0;
    float y = 0;
    uint32_t code = 0;
    uint32_t unicode = 0;
};

class PdfShapeText : public PDFShape {
public:
    PdfShapeText(CPDF_PageObject* textObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
                 int rotation);
    ~PdfShapeText() override;

    void SetPageObject(CPDF_PageObject* object) override;
    void MoveByScreenDelta(const QPointF& p) override;
    void MoveTo(const QPointF& q) override;
    void MoveByPageDelta(const QPointF& d) override;
    void SetWidth(double width) override;
    void SetHeight(double height) override;
    void FitToRect(const QRectF& target) override;
    QString GetCurrentText() override;
    CFX_Matrix GetMatrix() override;
    void GetFillStroke(bool& fill, bool& stroke) override;
    QColor GetFillColor() override;
    QColor GetStrokeColor() override;
    double GetLineWidth() override;
    double GetOpacity(bool stroke = false) override;
    void ConvertToGray(CPDF_ColorSpace* colorSpace) override;
    void UpdateBounds() override;
    void SetTextRenderMode(int mode) override;
    void SetTextColors(const QColor& fill, const QColor& stroke) override;
    void SetTextSpacing(double wordSpacing, double charSpacing) override;
    void SetFontSize(double size) override;
    void SetOpacity(double alpha) override;
    void SetLineWidth(double width) override;
    void SetMatrix(double a, double b, double c, double d, double e, double f) override;
    void Rotate(double degrees) override;
    QString GetTypeName() override;
    QString GetText() override;

    int CountChars() const;
    void CollectChars(const CFX_Matrix* matrix, bool glyphBoxes);
    QVector<QRectF> GetCharRects(const CFX_Matrix* matrix, bool glyphBoxes);
    QVector<QRectF> GetCharRectsCached();
    void SetCharItems(QVector<CharItem> items, bool relayout);
    void ReflowChars(double lineScale);
    void EstimateSpaceWidth(double xUnit, double sizeFactor);
    void InsertMissingSpaces();
    // Gives the object a new font and re-lays its characters with it. Refused (false, the
    // object unchanged, reason set) when the font cannot encode every character of the text.
    bool SetFont(CPDF_Font* font, QString* reason = nullptr);
    void SetFirstAdvance(double value) { firstAdvance = value; }
    void ChangeLineHeight(double delta);
    bool IsEdited() const;
    CPDF_Font* GetFont() const;
    QString GetFontDisplayName() const;
    QString GetPdfFontName() const;
    QString GetFontTypeName() const;
    bool IsFontEmbeddedOrType3() const;
    bool IsBold() const;
    bool IsItalic() const;
    FX_DWORD GetFontObjNum() const;

    double GetSpaceWidth() const { return spaceWidth; }
    const QVector<float>& GetCharX() const { return charX; }
    const QVector<float>& GetCharY() const { return charY; }
    const QVector<uint32_t>& GetCharCodes() const { return charCodes; }
    const QVector<quint16>& GetCharUnicodes() const { return charUnicodes; }
    const QList<QString>& GetCharTexts() const { return charTexts; }
    CPDF_TextObject* GetTextObject() const { return textObject; }

private:
    // The engine recalculates the position data; edited objects grow over all their lines.
    void Recalc();
    // Bounds and characters after the base moved the object.
    void AfterMove();
    CFX_Matrix TextMatrix() const;
    float FontSize() const;
    int Width(uint32_t code) const;
    // View bounds of the object's current engine bounds.
    QRectF ViewBoundsOfObject() const;
    // Moves the text position (and the clip) by a page-space offset.
    void ShiftText(double dx, double dy, bool withClip);
    void ResizeAlongView(bool horizontal, double length);

    QVector<float> charX;
    QVector<float> charY;
    QVector<uint32_t> charCodes;
    QVector<quint16> charUnicodes;
    double spaceWidth = 0;
    QVector<QRectF> charBoxes;
    QString text;
    QList<QString> charTexts;
    CPDF_TextObject* textObject = nullptr;
    double firstAdvance = 0;
    // Characters of the last collection whose font gives no text.
    int unknownChars = 0;
};
