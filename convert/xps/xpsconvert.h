// XPS to PDF conversion: the driver over package, page interpreter and PDF painter.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "convert/xps/xpspainter.h"

class XpsDevice;
class XpsPackage;
class XpsPageReader;
struct XpsDocument;

// Result codes of ConvertXpsToPdf.
enum XpsConvertResult {
    kXpsConverted = 0,
    kXpsUnreadable = -1,  // the package cannot be opened or read
    kXpsNotWritten = -2,  // the PDF file could not be written
    kXpsNoPages = -3,     // the package has no pages
};

// Converts the package at xpsPath into a PDF file at pdfPath, replacing it only when complete.
int ConvertXpsToPdf(const QString& xpsPath, const QString& pdfPath);
// A message in the product's words for a result code (empty for success).
QString XpsConvertMessage(int result);

class xpsParser : public QObject {
public:
    explicit xpsParser(QObject* parent = nullptr);
    ~xpsParser() override;

    bool Open(const QString& path);
    void Convert(XpsPdfPainter* painter);
    int PageCount() const { return pageCount; }
    const PdfInfo& Info() const { return info; }
    const std::vector<OutlineItem>& Outline() const { return outline; }
    const QMap<QString, int>& LinkTargets() const { return linkTargets; }

    void ReadCoreProperties();
    void ReadLinkTargets();
    void ReadDocumentStructure();

private:
    void ReadOutline(struct XmlElement* root);

    std::unique_ptr<XpsDevice> device;
    std::unique_ptr<XpsPackage> package;
    std::unique_ptr<XpsDocument> document;
    std::unique_ptr<XpsPageReader> pageReader;
    int pageCount = 0;
    int currentPage = 0;
    int pageWidth = 0, pageHeight = 0;
    XpsPdfPainter* painter = nullptr;
    std::vector<OutlineItem> outline;
    PdfInfo info;
    QMap<QString, int> linkTargets;
};
