// Shape of an engine image object: placement edits and the round trip of its pixels through
// QImage for copying, colour conversion and size optimisation.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

#include "engine_ext/writer/optimizeoptions.h"
#include "shapes/pdfshape.h"

class CPDF_Document;
class CPDF_ImageObject;
struct ShapeResizeSteps;

class PdfShapeImage : public PDFShape {
public:
    PdfShapeImage(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
                  int rotation);
    ~PdfShapeImage() override;

    void SetWidth(double width) override;
    void SetHeight(double height) override;
    void FitToRect(const QRectF& target) override;
    CFX_Matrix GetMatrix() override;
    void SetMatrix(double a, double b, double c, double d, double e, double f) override;
    void Rotate(double degrees) override;
    QString GetTypeName() override;
    FX_DWORD GetObjNum() override;

    // The decoded pixels; a null image when the engine cannot decode them. isMask tells whether
    // the result is a 1-bit mask. resources resolve named colour spaces of inline images.
    QImage GetImage(bool* isMask, const CPDF_Dictionary* resources = nullptr);
    // Replaces the pixels; false for a null image. With a document, the object gets a new image
    // of it and the old stream stays behind for TakeReplacedObjNums.
    bool SetImage(const QImage& image, bool asMask, bool normalisePlacement, CPDF_Document* document);
    // 1 grayscale, 2 black and white.
    void ConvertImage(int mode);
    // Downsamples and recompresses; true when the image was rewritten. The decision is taken
    // before anything is replaced, so false always leaves the old image in place.
    bool OptimizeImage(const OptimizeOptions& settings, CPDF_Document* document, QImage image, bool isMask);
    QString GetImageFilter() const;
    QSize GetPixelSize() const;
    int TakeReplacedObjNums(int* maskObjNum);

    CPDF_ImageObject* GetImageObject() const;

private:
    ShapeResizeSteps ResizeSteps();
    void ReplaceEngineImage(CPDF_Document* document);
    // Runs a write on the object's image (a new one of the document when given); restores the
    // old image when the write fails.
    bool WriteImage(CPDF_Document* document, const std::function<bool(class CPDF_Image*)>& write);

    int replacedImageObjNum = -1;
    int replacedMaskObjNum = -1;
};

// An engine bitmap holding a copy of a QImage's pixels, in the form the image writer takes:
// Mono as 1 bit (a mask format when asMask: set bits paint), RGB32, Grayscale8 as 8-bit gray,
// every other format (RGB16 included) as 32-bit ARGB.
std::unique_ptr<class CFX_DIBitmap> BitmapFromQImage(const QImage& image, bool asMask);
