// The shape of one signature field while it is signed or inspected: reads and writes the
// signature value dictionary ("V") of the field through its engine form control.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include "shapes/pdfshape.h"

// Presents a signature field as a page shape and exposes the contents of its signature value.
// Getters leave the dictionaries unchanged, while setters write straight into them, so changes
// take effect in the document at once and there is no separate commit step.
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormControl;

class SignatureShape : public PDFShape {
public:
    SignatureShape(CPDF_Document* document, CPDF_FormControl* control, const CFX_FloatRect* pageBox,
                   unsigned char largeGrips, double zoom, int rotation, bool visible);
    ~SignatureShape() override;

    void SetVisible(bool on) override { visible = on; }
    bool IsVisible() override { return visible; }

    // Fixed at construction: the field's object number as text, or a transient id when it has
    // none.
    QString GetId() const { return id; }
    CPDF_Document* GetDocument() const { return document; }
    CPDF_Dictionary* GetFieldDict() const;

    QString GetFontName() const;
    QColor GetTextColor() const;

    int GetByteRangeValue(int i) const;
    QByteArray GetContents() const;
    QByteArray GetSigningTime() const;
    QString GetSignerName() const;
    QString GetReason() const;
    QString GetLocation() const;
    QString GetContactInfo() const;
    int GetValueObjNum() const;

    // Discards everything the setters have written to the value, so call it before them.
    void ResetValue();
    void SetByteRangeValue(int i, int value);
    void SetContents(const QByteArray& bytes);
    void SetFilter(const QByteArray& filter, const QByteArray& subFilter);
    void SetSignerName(const QString& text);
    void SetReason(const QString& text);
    void SetLocation(const QString& text);
    void SetContactInfo(const QString& text);
    void SetSigningTime(const QByteArray& bytes);
    void SetFlags(int flags);
    void SetFieldLock();

private:
    void UpdateSignatureBounds();
    CPDF_Dictionary* ValueDict() const;
    // The setters' way to the value: creates it if needed, and returns null only without a field.
    CPDF_Dictionary* EnsureValueDict();
    void SetValueText(const char* key, const QString& text);

    // May start false even if true was passed, when the field is too small.
    bool visible;
    QString id;
    // Control and document are borrowed: the destructor does not delete them, so both must outlive
    // the shape.
    CPDF_FormControl* control;
    CPDF_Document* document;
};
