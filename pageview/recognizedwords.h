// The page work of a recognition run that needs no page widget: the page images' working copies
// and the erasing of words from them, the text object of a recognised word and the test for the
// invisible words an earlier run laid over a page. The page view and the run over the document
// model's own engine pages both place words through these.
#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>

#include "pageview/placingservices.h"

class CFX_FloatRect;
class CPDF_Font;
class CPDF_Page;
class CPDF_PageObject;
class PDFShape;

// The working copies of a page's images, read and written under the one recognition lock (pool
// threads erase words from them while the GUI thread hands them out and takes them back).
void StoreOcrImages(QList<OcrImage>& into, const QList<OcrImage>& images);
QList<OcrImage> LoadOcrImages(const QList<OcrImage>& from);
// Erases the word's pixels from the copy of image imageIndex (any thread): inpainted in grey or
// colour images, the paper's colour in one-bit images.
void EraseRecognizedWordIn(QList<OcrImage>& images, int imageIndex, const QRect& wordPixels);

// Makes the text object of a recognised word on the page (invisible unless editable, turned with
// a page shown turned by `rotation` quarters unless the word was read unturned), appends it to
// the page's objects and fits the shape makeShape gives for it to the word's rectangle. Returns
// that shape (the caller owns it), or null when none came for it; *position is the object's place
// in the page's list, -1 when no text object was made (empty text, no font, no page).
PDFShape* PlaceRecognizedWordObject(CPDF_Page* page, const CFX_FloatRect& pageBox, int rotation, CPDF_Font* font,
                                    const OcrWordRecord& word, const QString& text, const QRectF& wordRect,
                                    double baseline, const std::function<PDFShape*(CPDF_PageObject*)>& makeShape,
                                    int* position);

// Whether the shape is one of the invisible words of a recognition run (still invisible: a word
// made visible since is the page's own text).
bool IsRecognizedTextLayerShape(PDFShape* shape);
