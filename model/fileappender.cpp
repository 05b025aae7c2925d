/*
 * Gathers PDF pages, converted TIFF files and single images in one new document in memory and
 * writes it out at the end. Begin has to succeed first: without a document nothing is appended or
 * saved. AppendFile picks the route by suffix, and a TIFF becomes a temporary PDF that then takes
 * the PDF route. The copied pages, the guard's record of expected content, the outline and the
 * font subsets grow side by side with each input, and Save brings them together in a fixed order.
 */
#include "model/fileappender.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>

#include "app/util/files.h"
#include "model/filelocker.h"
#include "app/util/pagerange.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "model/outlinetransfer.h"
#include "model/outlinetree.h"
#include "model/sharedobjects.h"
#include "platform/system/tempfolder.h"

namespace {

// Empty until a converter is installed; ConvertTiff tests it before the call, so a conversion
// without one simply reports failure.
FileAppender::TiffConverter& Converter() {
    static FileAppender::TiffConverter converter;
    return converter;
}

FileAppender::TiffPageCounter& Counter() {
    static FileAppender::TiffPageCounter counter;
    return counter;
}

// Whether the file states its resolution. The image library gives images without one its screen
// default, so PNG files are looked at for their pHYs chunk and JPEG files for a JFIF density
// with units; other formats are taken at their word.
bool HasStoredResolution(const QString& path, const QByteArray& format) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 65536 bytes are searched; a marker further in counts as missing.
    const QByteArray head = file.read(1 << 16);
    if (format == "png") {
        // A pHYs chunk counts only ahead of the first IDAT, where the PNG format requires it; the
        // same four letters inside the image data would be chance.
        const int data = head.indexOf("IDAT");
        const int phys = head.indexOf("pHYs");
        return phys >= 0 && (data < 0 || phys < data);
    }
    if (format == "jpeg" || format == "jpg") {
        // The explicit length 5 keeps the closing zero byte in the pattern. With JFIF at offset 6,
        // the version lies at 11 and 12 and the units at 6 + 7 = 13.
        const int jfif = head.indexOf(QByteArray("JFIF\0", 5));
        // JFIF: version (2 bytes), then the density units (0: aspect ratio only).
        return jfif >= 0 && jfif + 7 < head.size() && head.at(jfif + 7) != 0;
    }
    return true;
}

}  // namespace

// Applies to the whole program, not to one appender; a later call replaces the earlier converter.
void FileAppender::SetTiffConverter(TiffConverter converter) {
    Converter() = std::move(converter);
}

void FileAppender::SetTiffPageCounter(TiffPageCounter counter) {
    Counter() = std::move(counter);
}

// Gives 0 when no counter is installed, which InputProblem reports as an unreadable TIFF image.
int FileAppender::CountTiffPages(const QString& path) {
    return Counter() ? Counter()(path) : 0;
}

bool FileAppender::ConvertTiff(const QString& tiffPath, const QString& pdfPath) {
    return Converter() && Converter()(pdfPath, tiffPath) == 0;
}

FileAppender::FileAppender(QObject* parent) : QObject(parent), bookmarks_(std::make_unique<OutlineTree>()) {}

// Save frees and clears the subsets it embeds, so those found here come from pages added without a
// later Save.
FileAppender::~FileAppender() {
    qDeleteAll(subsets_);
    subsets_.clear();
    if (handle_)
        FPDF_CloseDocument(FPDF_DOCUMENT(handle_));
}

// The last four characters decide, in either case: .tiff is recognised by its tail without the
// dot, and photo.jpeg falls through to 2.
int FileAppender::InputKind(const QString& path) {
    const QString tail = path.right(4).toLower();
    if (tail == QLatin1String(".pdf"))
        return 0;
    if (tail == QLatin1String(".tif") || tail == QLatin1String("tiff"))
        return 1;
    return 2;
}

bool FileAppender::Begin(const QString& path) {
    // A combined file is not written over a file another copy of the program holds open.
    if (path.isEmpty() || FileLocker::Instance()->IsLockedByOtherInstance(path))
        return false;
    // The probe never truncates: an existing file is opened for appending and left as it was,
    // a file the probe created is removed at once.
    const bool existed = QFileInfo::exists(path);
    {
        // The inner block closes the probe before the file it may have created is removed.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    if (!existed)
        QFile::remove(path);
    path_ = path;
    FPDF_DOCUMENT handle = FPDF_CreateNewDocument();
    if (!handle)
        return false;
    // The handle owns the document and is what the destructor closes; document_ is the engine's
    // view of the same document.
    handle_ = handle;
    document_ = CPDFDocumentFromFPDFDocument(handle);
    bookmarks_->document = document_;
    guard_ = std::make_shared<CPDF_OutputCheck>();
    return document_ != nullptr;
}

int FileAppender::PageCount() const {
    return document_ ? document_->GetPageCount() : 0;
}

QString FileAppender::RangeProblem(const QString& rangeText, int pageCount) {
    bool ok = false;
    // The text must both parse and select at least one page to pass.
    if (!ParsePageRange(rangeText, &ok, std::max(pageCount, 1)).isEmpty() && ok)
        return QString();
    // The first number past the last page is named, as a reader of the range looks for it.
    for (const QString& item : rangeText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, so an open end such as 3- yields an empty string after the 3,
        // which is no number and leads to the "cannot be read" message.
        for (const QString& end : item.split(QLatin1Char('-'))) {
            bool number = false;
            // Read as 64 bits, so a number too large for an int is still named as out of range
            // instead of unreadable.
            const qlonglong page = end.trimmed().toLongLong(&number);
            if (!number)
                return tr("the page range \"%1\" cannot be read").arg(rangeText);
            if (page < 1 || page > pageCount)
                return tr("page range %1: number %2 out of range (the file has %n page(s))", nullptr, pageCount)
                    .arg(rangeText)
                    .arg(page);
        }
    }
    // Reached when the numbers found are all in range but the text was still refused, or when
    // there was no item at all: an empty text is told apart from one of commas only.
    return rangeText.trimmed().isEmpty() ? tr("no pages are selected")
                                         : tr("the page range \"%1\" cannot be read").arg(rangeText);
}

QString FileAppender::InputProblem(const QString& path, const QString& rangeText) {
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.isFile())
        return tr("%1: the file does not exist.").arg(name);
    if (!info.isReadable())
        return tr("%1: the file cannot be read.").arg(name);
    // An image keeps this count of 1, so a range given for it can name only page 1.
    int pages = 1;
    switch (InputKind(path)) {
        case 0: {
            FPDF_DOCUMENT source = FPDF_LoadDocument(QFile::encodeName(path).constData(), "");
            if (!source) {
                return FPDF_GetLastError() == FPDF_ERR_PASSWORD
                           ? tr("%1: the file is protected by a password.").arg(name)
                           : tr("%1: the file is not a PDF document that can be opened.").arg(name);
            }
            pages = FPDF_GetPageCount(source);
            FPDF_CloseDocument(source);
            if (pages <= 0)
                return tr("%1: the file has no pages.").arg(name);
            break;
        }
        case 1:
            pages = CountTiffPages(path);
            if (pages <= 0)
                return tr("%1: the TIFF image cannot be read.").arg(name);
            break;
        default: {
            QImageReader reader(path);
            const QSize declared = reader.size();
            if (!reader.canRead() || !declared.isValid())
                return tr("%1: the image cannot be read.").arg(name);
            // The product is taken in 64 bits: 50000 x 50000 pixels make 2500000000, which an int
            // cannot hold.
            if (qint64(declared.width()) * declared.height() > kMaxImagePixels)
                return tr("%1: the image is too large.").arg(name);
            break;
        }
    }
    if (rangeText.trimmed().isEmpty())
        return QString();
    const QString range = RangeProblem(rangeText, pages);
    return range.isEmpty() ? QString() : name + QStringLiteral(": ") + range + QLatin1Char('.');
}

int FileAppender::AppendFile(const QString& path, const QString& rangeText, int pageCount, bool importBookmarks,
                             bool fileBookmark) {
    error_.clear();
    if (!QFileInfo(path).isFile()) {
        error_ = tr("%1: the file does not exist.").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    switch (InputKind(path)) {
        case 0:
            return AppendPdf(path, rangeText, pageCount, importBookmarks, fileBookmark);
        case 1: {
            // Converted into a file of our own in the private temporary folder, never beside a
            // name someone else may have reserved.
            const QString folder = PrivateTempFolder();
            QTemporaryFile temporary(folder + QStringLiteral("/combine-XXXXXX.pdf"));
            // With an empty folder the template would begin at the root of the file system, so
            // that case is refused before open() creates anything.
            if (folder.isEmpty() || !temporary.open()) {
                error_ = tr("%1: no temporary file could be made for the conversion.").arg(QDir::toNativeSeparators(path));
                return 0;
            }
            // Only the reserved name is needed from here on. The object still deletes the file
            // when this case is left, after AppendPdf has closed it.
            temporary.close();
            const QString pdf = temporary.fileName();
            if (!ConvertTiff(path, pdf)) {
                error_ = tr("%1: the TIFF image cannot be read.").arg(QDir::toNativeSeparators(path));
                return 0;
            }
            // The range selects among the converted pages. AppendPdf titles a file bookmark after
            // the path it is given, which here is the temporary name.
            const int added = AppendPdf(pdf, rangeText, pageCount, false, false);
            // The converted file is a temporary one: the reason names the input.
            if (added <= 0)
                error_.replace(QDir::toNativeSeparators(pdf), QDir::toNativeSeparators(path));
            return added;
        }
        default:
            // The empty crop takes the whole image, and a dpi of 0 leaves the resolution to the
            // file.
            if (AppendImage(path, QRectF(), 0))
                return 1;
            error_ = tr("%1: the image cannot be read or is too large.").arg(QDir::toNativeSeparators(path));
            return 0;
    }
}

// Copies the selected pages to the end of the document, then lets the guard, the first-file
// properties and the outline read from the still open source. A refused range returns before the
// document is changed.
int FileAppender::AppendPdf(const QString& path, const QString& rangeText, int pageCount, bool importBookmarks,
                            bool fileBookmark) {
    error_.clear();
    const QString name = QDir::toNativeSeparators(path);
    if (!document_)
        return 0;
    FPDF_DOCUMENT source = FPDF_LoadDocument(QFile::encodeName(path).constData(), "");
    if (!source) {
        error_ = FPDF_GetLastError() == FPDF_ERR_PASSWORD
                     ? tr("%1: the file is protected by a password.").arg(name)
                     : tr("%1: the file is not a PDF document that can be opened.").arg(name);
        return 0;
    }
    QString range = rangeText;
    const int sourcePages = FPDF_GetPageCount(source);
    // Only -1 has an effect here: a file of 7 pages then gets the range 1-7 and rangeText is
    // ignored. With other counts rangeText alone decides.
    if (pageCount == -1)
        range = QStringLiteral("1-") + QString::number(sourcePages);
    const QString rangeProblem = sourcePages > 0 ? RangeProblem(range, sourcePages) : tr("the file has no pages");
    if (!rangeProblem.isEmpty()) {
        error_ = name + QStringLiteral(": ") + rangeProblem + QLatin1Char('.');
        FPDF_CloseDocument(source);
        return 0;
    }
    CPDF_Document* sourceDoc = CPDFDocumentFromFPDFDocument(source);
    // Serves as the insert position and as the base for counting: 4 pages before and 7 after the
    // import give first = 4 and added = 3.
    const int first = PageCount();
    // The marks are set before the pages are copied and have to last until the outline has been
    // taken over below.
    if (importBookmarks)
        MarkPagesWithObjNum(sourceDoc, document_);
    const QByteArray latin = range.toLatin1();
    const bool imported = sourcePages > 0 && FPDF_ImportPages(FPDF_DOCUMENT(handle_), source, latin.constData(), first);
    const int added = imported ? PageCount() - first : 0;
    // Ranges count pages from 1, the guard from 0: 2-3 becomes 1 and 2.
    std::vector<int> asked;
    if (imported)
        for (int n : ParsePageRange(range))
            asked.push_back(n - 1);
    if (imported && guard_) {
        // What the range asked for is what the file must hold: each page as it is in the input.
        guard_->AddPages(sourceDoc, asked, CPDF_OutputCheck::kSameContent);
        guard_->AddForm(sourceDoc);
    }
    // Only pages that land at the very front qualify. After an image has been placed first, no
    // later PDF gives its properties, since first is then above 0.
    if (added > 0 && first == 0 && !firstFileKept_)
        KeepFirstFileProperties(sourceDoc, asked);
    // An import that copies no page makes no bookmark.
    if (added > 0 && (importBookmarks || fileBookmark)) {
        bookmarks_->document = document_;
        if (fileBookmark) {
            OutlineTree::Item* last =
                first > 0 ? bookmarks_->TopLevel(bookmarks_->TopLevelCount() - 1) : nullptr;
            // The title is the file name up to its first dot, so report.v2.pdf gives "report".
            bookmarks_->AddPageBookmark(first, QFileInfo(path).baseName(), last, document_);
        }
        if (importBookmarks) {
            OutlineTransfer transfer(ParsePageRange(range));
            // Looked up afresh, because a file bookmark added just above is now the last top-level
            // item.
            OutlineTree::Item* last = bookmarks_->TopLevel(bookmarks_->TopLevelCount() - 1);
            bookmarks_->AppendOutline(sourceDoc, &transfer, last);
        }
    }
    // Runs after a failed import too, so no marks are left in the combined document.
    if (importBookmarks)
        RemovePageObjNumMarks(document_);
    // The steps above read from sourceDoc, so the source cannot be closed any earlier.
    FPDF_CloseDocument(source);
    if (added <= 0)
        error_ = tr("%1: the pages could not be copied.").arg(name);
    return added;
}

void FileAppender::KeepFirstFileProperties(CPDF_Document* source, const std::vector<int>& pages) {
    // Set before the checks that can return early, so the properties are taken from one input at
    // most.
    firstFileKept_ = true;
    CPDF_Dictionary* from = source ? source->GetRoot() : nullptr;
    CPDF_Dictionary* to = document_->GetRoot();
    if (!from || !to)
        return;
    CPDF_ObjectImporter importer(document_, source);
    if (const CPDF_Object* lang = from->GetElementValue("Lang"); lang && lang->IsString())
        to->SetAt("Lang", lang->Clone());
    // The labels number the input's pages by their index: they hold while its pages come first,
    // from its first page on and in order.
    bool inOrder = !pages.empty();
    // Pages 0, 1, 2 pass, and so does the front part of a longer file; 0, 2 fails at its second
    // place, where 1 is expected.
    for (size_t i = 0; inOrder && i < pages.size(); ++i)
        inOrder = pages[i] == int(i);
    if (const CPDF_Object* labels = from->GetElementValue("PageLabels"); labels && labels->IsDictionary() && inOrder) {
        // Labels that are an object of their own are imported and referenced; labels written
        // inline have object number 0 and are copied in place. labelledPages_ is set only after a
        // copy succeeded, so 0 keeps ContinuePageLabels out.
        if (FX_DWORD copied = labels->GetObjNum() ? importer.ImportIndirectObject(labels->GetObjNum()) : 0) {
            to->SetAtReference("PageLabels", document_, copied);
            labelledPages_ = int(pages.size());
        } else if (std::unique_ptr<CPDF_Object> direct = importer.ImportDirectObject(labels)) {
            to->SetAt("PageLabels", std::move(direct));
            labelledPages_ = int(pages.size());
        }
    }
    // A PDF stream is an indirect object, so it is brought over by its number and referenced from
    // the new root.
    if (const CPDF_Object* metadata = from->GetElementValue("Metadata"); metadata && metadata->IsStream() &&
                                                                          metadata->GetObjNum()) {
        if (FX_DWORD copied = importer.ImportIndirectObject(metadata->GetObjNum()))
            to->SetAtReference("Metadata", document_, copied);
    }
    // The descriptive entries; the producer, the creating program and the dates are this file's.
    if (const CPDF_Dictionary* info = source->GetInfo()) {
        CPDF_Dictionary* target = document_->GetOrCreateInfo();
        for (const auto& [key, value] : *info) {
            if (!value || key == "Producer" || key == "Creator" || key == "CreationDate" || key == "ModDate")
                continue;
            // References are resolved first, so what is copied is a plain string or name and
            // nothing points back into the source.
            const CPDF_Object* direct = value->GetDirect();
            if (direct && (direct->IsString() || direct->IsName()))
                target->SetAt(key, direct->Clone());
        }
    }
}

// Adds one decimal range for the pages behind the kept labels; otherwise the first file's last
// range would run on over them. With 3 labelled pages out of 5, the key is 3 (an index from 0) and
// St is 4, so the fourth page shows 4 and the fifth 5.
void FileAppender::ContinuePageLabels() {
    if (labelledPages_ <= 0 || PageCount() <= labelledPages_)
        return;
    CPDF_Dictionary* root = document_->GetRoot();
    CPDF_Dictionary* labels = root ? root->GetDictBy("PageLabels") : nullptr;
    CPDF_Array* numbers = labels ? labels->GetArrayBy("Nums") : nullptr;
    // A tree of several nodes keeps its labels as they are: the pages after them continue the
    // last range, as readers number them.
    if (!numbers)
        return;
    auto range = std::make_unique<CPDF_Dictionary>();
    range->SetAtName("S", "D");
    range->SetAtInteger("St", labelledPages_ + 1);
    // Nums alternates a page index with its label dictionary, so the index goes in first.
    numbers->AddInteger(labelledPages_);
    numbers->Add(std::move(range));
    // Cleared so that another Save does not add the range a second time.
    labelledPages_ = 0;
}

// A dpi above 1 wins, then the stored resolution, then 72, where a pixel is a point. 11811 dots
// per metre are about 300 dpi, so 2480 x 3508 pixels give roughly 595.2 x 841.9 points.
QSizeF FileAppender::ImagePageSize(const QSize& pixels, int dotsPerMetre, double dpi) {
    double resolution = dpi;
    if (resolution <= 1) {
        resolution = dotsPerMetre / 39.37007874015748;
        if (resolution <= 1)
            resolution = 72;
    }
    return QSizeF(float(pixels.width() / resolution * 72.0), float(pixels.height() / resolution * 72.0));
}

bool FileAppender::AppendImage(const QString& path, const QRectF& crop, double dpi) {
    if (!document_)
        return false;
    QImageReader reader(path);
    const QSize declared = reader.size();
    // An image whose size the reader cannot tell beforehand is refused too, as the limit could not
    // be checked.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > kMaxImagePixels)
        return false;
    const QByteArray format = reader.format().toLower();
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // Zero stands for no stated resolution, which ImagePageSize turns into 72 unless the caller
    // gave a dpi.
    const int dotsPerMetre = HasStoredResolution(path, format) ? image.dotsPerMeterX() : 0;
    if (!crop.isEmpty()) {
        // Fractions become whole pixels by truncation: in an image 1000 pixels wide, left 0.5 and
        // width 0.25 start at 500 and take 250.
        const QRect part(int(crop.left() * image.width()), int(crop.top() * image.height()),
                         int(crop.width() * image.width()), int(crop.height() * image.height()));
        image = image.copy(part.intersected(image.rect()));
        if (image.isNull())
            return false;
    }
    const QSizeF size = ImagePageSize(image.size(), dotsPerMetre, dpi);
    const int index = PageCount();
    CPDF_Dictionary* dict = PDF_CreateNewPage(document_, index, float(size.width()), float(size.height()), nullptr);
    if (!dict)
        return true;
    CPDF_Page page(document_, dict, true);
    // The whole image goes in as the image tool places a file (a JPEG file byte for byte, any
    // other losslessly with its transparency); a part of it losslessly.
    std::unique_ptr<CPDF_ImageObject> object =
        crop.isEmpty() ? CreateImageObjectFromFile(path, document_, QRectF(0, image.height(), 0, 0), nullptr)
                       : CreateImageObject(image, document_, QRectF(0, image.height(), 0, 0), true);
    if (!object)
        return true;
    // PDF draws an image into the unit square, so scaling by the page's width and height covers
    // the page from its lower left corner. The bounding box depends on this matrix and is
    // calculated after it.
    object->m_Matrix = CFX_Matrix(float(size.width()), 0, 0, float(size.height()), 0, 0);
    object->CalcBoundingBox();
    page.GetPageObjectList()->Append(std::move(object));
    PageContentWriter writer(&page, &subsets_);
    writer.GenerateContent();
    // Recorded once the content has been generated, so the guard is given the finished page.
    if (guard_)
        guard_->AddPages(document_, {index});
    return true;
}

// Completes the document before the output is opened: fonts and page labels go in ahead of the
// search for identical objects, and the outline follows just before writing.
bool FileAppender::Save() {
    if (!document_)
        return false;
    RebuildFlatPageTree(document_);
    for (QFontSubset* subset : subsets_) {
        EmbedTrueTypeFontAsCid(subset, document_);
        delete subset;
    }
    // The subsets were deleted in the loop; clearing the map keeps the destructor from deleting
    // them again.
    subsets_.clear();
    ContinuePageLabels();
    ShareIdenticalObjects(document_);
    PDFFileWriter writer;
    if (!writer.Open(path_))
        return false;
    bookmarks_->SaveToDocument(document_);
    // The guard has to be with the writer before the document is written through it.
    if (guard_)
        writer.SetGuard(guard_, CFX_ByteString());
    const bool ok = SaveDocumentAs(document_, &writer, 0, 17, false);
    // Finish stands on the left of the && so that it also runs after a failed write and learns of
    // the failure through its argument.
    const bool written = writer.Finish(ok) && ok;
    guardFailure_ = writer.GuardFailure();
    // Copied so that LastError() gives the guard's reason as well.
    if (!guardFailure_.isEmpty())
        error_ = guardFailure_;
    return written;
}
