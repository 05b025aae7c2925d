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
    kXpsBadPages = -4,    // a page cannot be read and bad pages are not to be skipped
};

// A page of the package that cannot be read: its number (from 1) and why, in the product's words.
struct XpsBadPage {
    int page = 0;
    QString reason;
};

// Converts the package at xpsPath into a PDF file at pdfPath, replacing it only when complete.
// Pages that cannot be read are left out.
int ConvertXpsToPdf(const QString& xpsPath, const QString& pdfPath);
// The same; a page that cannot be read is listed in *badPages (when given) and, unless
// skipBadPages, the conversion fails with kXpsBadPages and pdfPath stays as it was.
int ConvertXpsToPdfNamingBadPages(const QString& xpsPath,
                                  const QString& pdfPath,
                                  bool skipBadPages,
                                  std::vector<XpsBadPage>* badPages);
// A message in the product's words for a result code (empty for success).
QString XpsConvertMessage(int result);

class xpsParser : public QObject {
public:
    explicit xpsParser(QObject* parent = nullptr);
    ~xpsParser() override;

    bool Open(const QString& path);
    void Convert(XpsPdfPainter* painter);
    int PageCount() const { return pageCount; }
    // The pages the last Convert could not read.
    const std::vector<XpsBadPage>& BadPages() const { return badPages; }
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
    std::vector<XpsBadPage> badPages;
    int currentPage = 0;
    int pageWidth = 0, pageHeight = 0;
    XpsPdfPainter* painter = nullptr;
    std::vector<OutlineItem> outline;
    PdfInfo info;
    QMap<QString, int> linkTargets;
};
