// The images placed on a page, each written to a file of its own: what Extract all Images
// writes for every page, from a page view's shapes or from shapes built over the model's pages.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CPDF_Dictionary;
class PDFShape;

// Writes the image shapes in list order as base_Page_NNNN_Image_MMMM.png (.bmp unless format
// names png), NNNN the 1-based page number, MMMM the image's on the page, both four digits at
// least. The files written go to `written`; false when one could not be written.
bool WritePageShapeImages(const QList<PDFShape*>& shapes,
                          CPDF_Dictionary* resources,
                          const QString& base,
                          const QString& format,
                          int pageNumber,
                          QStringList* written = nullptr);
