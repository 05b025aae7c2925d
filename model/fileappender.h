// Builds one new PDF file out of a sequence of inputs: PDF documents (a page range of each), TIFF
// images (converted to PDF first) and other images (one page each), with a bookmark per file and
// the files' own bookmarks on request. The new document is private to the appender; its
// bookmarks are written when it is saved.
#pragma once

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CPDF_Document;
class CPDF_OutputCheck;
class OutlineTree;
class QFontSubset;

class FileAppender : public QObject {
    Q_OBJECT
public:
    explicit FileAppender(QObject* parent = nullptr);
    ~FileAppender() override;

    // Checks that the output can be written (locked by no other copy of the program, its folder
    // writable) without changing or removing an existing file, and makes the empty document.
    bool Begin(const QString& path);
    // Appends one input chosen by its suffix; pageCount is the number of pages the range selects
    // or -1 for all of them. Returns the number of pages appended (0: the input added nothing,
    // LastError() says why).
    int AppendFile(const QString& path, const QString& rangeText, int pageCount, bool importBookmarks,
                   bool fileBookmark);
    int AppendPdf(const QString& path, const QString& rangeText, int pageCount, bool importBookmarks,
                  bool fileBookmark);
    // One page showing the image (or the part crop of it, in fractions); dpi 1 or less takes the
    // image's own resolution. False when the image cannot be loaded or is too large.
    bool AppendImage(const QString& path, const QRectF& crop, double dpi);
    // Writes the document with its bookmarks to the output path; true when the file was written.
    // The write guard holds the file against the pages and forms the inputs gave; when it falls
    // short nothing is written and GuardFailure() says why.
    bool Save();
    const QString& GuardFailure() const { return guardFailure_; }

    int PageCount() const;
    // Why the last input added nothing, naming the file.
    QString LastError() const { return error_; }

    // Why an input cannot be taken whole, naming the file (empty when it can): it is missing or
    // unreadable, a PDF that does not open, or a range that names a page the file lacks
    // ("number 2 out of range"). Opens the file, changes nothing.
    static QString InputProblem(const QString& path, const QString& rangeText);
    // Why a range text cannot select pages of a file of pageCount pages (empty when it can).
    static QString RangeProblem(const QString& rangeText, int pageCount);
    CPDF_Document* Document() const { return document_; }
    // The outline the appended inputs gave, written by Save().
    const OutlineTree& Outline() const { return *bookmarks_; }

    // TIFF files are converted by the conversion subsystem, which the program installs: the
    // converter writes pdfPath from tiffPath (0 on success), the counter gives a TIFF's pages.
    using TiffConverter = std::function<int(const QString& pdfPath, const QString& tiffPath)>;
    using TiffPageCounter = std::function<int(const QString& tiffPath)>;
    static void SetTiffConverter(TiffConverter converter);
    static void SetTiffPageCounter(TiffPageCounter counter);
    static int CountTiffPages(const QString& path);
    // True when the installed converter wrote pdfPath from the TIFF file.
    static bool ConvertTiff(const QString& tiffPath, const QString& pdfPath);

    // Images declared larger than this are refused before they are decoded.
    static constexpr qint64 kMaxImagePixels = 50000000;
    // What kind of input a path is by its suffix: 0 PDF, 1 TIFF, 2 anything else (an image).
    static int InputKind(const QString& path);
    // The page size in points of an image page (resolution dpi, or the image's own when 1 or less).
    static QSizeF ImagePageSize(const QSize& pixels, int dotsPerMetre, double dpi);

private:
    // The first PDF input's page labels (when its pages come first and in order), language and
    // metadata (the information dictionary's descriptive entries and the XMP packet) become the
    // combined document's.
    void KeepFirstFileProperties(CPDF_Document* source, const std::vector<int>& pages);
    // The pages after those the kept labels describe are numbered by their place.
    void ContinuePageLabels();

    std::unique_ptr<OutlineTree> bookmarks_;  // the combined file's outline
    bool firstFileKept_ = false;
    int labelledPages_ = 0;  // pages the kept labels cover; 0 when none were kept
    CPDF_Document* document_ = nullptr;
    void* handle_ = nullptr;
    QString path_;
    QString error_;
    std::shared_ptr<CPDF_OutputCheck> guard_;  // the pages and forms taken from the inputs
    QString guardFailure_;
    QHash<unsigned int, QFontSubset*> subsets_;
};
