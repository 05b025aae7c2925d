// Shape of a form XObject placed on the page: decorations, placed initials and rich-text
// containers, moved and scaled as one object, with shapes for the objects inside on request.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include "shapes/pdfshape.h"

class CPDF_FormObject;

class PDFShape_Container : public PDFShape {
public:
    PDFShape_Container(CPDF_PageObject* formObject, const CFX_FloatRect* pageBox, unsigned char largeGrips,
                       double zoom, int rotation);
    ~PDFShape_Container() override;

    void FitToRect(const QRectF& target) override;
    void ConvertToGray(CPDF_ColorSpace* colorSpace) override;
    bool IsInitials() override;

    void LoadChildren();
    int GetChildCount() const { return children.size(); }
    // A new shape for children[index], owned by the caller; null out of range.
    PDFShape* CreateChildShape(int index) const;
    QString GetCompoundSettings() const;
    void SetInitialsName(const QString& name) { initialsName = name; }
    QString GetInitialsName() const { return initialsName; }
    void SetFormChanged();
    void ScaleToSize(const QSizeF& size);

    CPDF_FormObject* GetFormObject() const;
    // Set while the rich-text editor is open on the container.
    void SetEditing(bool on) { editing = on; }
    bool IsEditing() const { return editing; }

private:
    QList<CPDF_PageObject*> children;
    QString initialsName;
    bool editing = false;
};

// A shape of the kind that fits an engine page object (text, path, image, shading or form);
// null for none. The caller owns it.
PDFShape* CreatePageObjectShape(CPDF_PageObject* object, const CFX_FloatRect* pageBox, unsigned char largeGrips,
                                double zoom, int rotation);
