// Stamps and initials: a page of a stamp file, its two text fields filled in, turned into a
// tagged form XObject of the page's document, and the stamp builder the page view's stamp and
// initials tools use.
#pragma once

#include <QRectF>
#include <QString>

#include <memory>

#include "model/decorationobjects.h"
#include "pageview/placingservices.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormObject;

// The field that receives the stamp's display name, and the one the user name is put in front of.
extern const char kStampFileNameField[];
extern const char kStampUserNameField[];

// Opens the stamp file with the empty password and fills its dynamic fields: the file-name field
// takes fileNameText and the user field becomes userText, ", ", its current value and the
// present date and time as the stamp's date script writes them (DynamicStampUserText), each only
// when the text is not empty; the filled widgets get new appearances. Null for a file that does
// not open, a dynamic XFA form or a file without the page.
std::unique_ptr<CPDF_Document> LoadDynamicStamp(const QString& path, int pageIndex, const QString& fileNameText,
                                                const QString& userText);

// Fills the two fields of an opened stamp form as LoadDynamicStamp does, without drawing them
// into the page.
void FillStampFields(class CPDF_InterForm& form, const QString& fileNameText, const QString& userText);

// The page of the stamp document as a form XObject of the target (BBox from the rectangle, Matrix
// from the rotation, the decoration tag of the kind with the present time), its content the
// page's content streams joined by line breaks and its resources copied into the target with
// everything they reach. Null without the page or its Contents.
std::unique_ptr<CPDF_FormObject> CreateStampFormObject(CPDF_Document* stamp, const QRectF& rect, int pageIndex,
                                                       CPDF_Document* target, CPDF_Dictionary* pageResources,
                                                       DecorationKind kind, int rotation);

// The stamp builder of the page view.
class PageStampSource : public StampSource {
public:
    std::unique_ptr<CPDF_Document> LoadDynamicStamp(const QString& path, const QString& displayName,
                                                    const QString& userText) override;
    std::unique_ptr<CPDF_FormObject> CreateStampFormObject(CPDF_Document* stamp, int pageIndex, const QRectF& area,
                                                           CPDF_Document* target, int rotation) override;
    QSizeF PageSize(CPDF_Document* stamp, int pageIndex) override;
};

// Installs one stamp builder for the program.
void InstallStampSource();
