/*
 * Turns pages of PDF files into button faces and passes a click on as a signal. A button needs its
 * path and names set before one of the two load methods runs; that method sets the mode, renders
 * through RenderStampFace and ends in SetFace, which fixes the button's size. Toggled later
 * chooses the signal by the mode. Initials faces are shared between buttons through one static
 * cache.
 */
#include "annotations/qstampbutton.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QPainter>

#include <algorithm>

#include "engine/api/fpdfview.h"
#include "engine_ext/annotwriter/annotwriter.h"

namespace {

constexpr int kStampFace = 135;
constexpr int kInitialsFace = 100;
// The full pixmap handed on for placing a stamp.
constexpr int kFullPixmapSide = 512;

struct CachedFace {
    QDateTime modified;
    QPixmap face;
};

QHash<QString, CachedFace>& InitialsFaces() {
    static QHash<QString, CachedFace> faces;
    return faces;
}

// Opens a PDF file; null when it cannot be read.
FPDF_DOCUMENT OpenStampFile(const QString& path) {
    return FPDF_LoadDocumentW(QDir::fromNativeSeparators(path).toStdWString().c_str(), "");
}

}  // namespace

QFileInfoList StampFolderEntries(const QString& folder) {
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // QDir::NoSort leaves the order to this comparison, so files and sub-folders come mixed in one
    // list.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    return entries;
}

int StampFilePageCount(const QString& path) {
    FPDF_DOCUMENT doc = OpenStampFile(path);
    if (!doc)
        return -1;
    const int count = FPDF_GetPageCount(doc);
    FPDF_CloseDocument(doc);
    return count;
}

QImage RenderStampFace(const QString& path, double scale, int page, const QString& name, const QString& userName,
                       int maxSide) {
    // Opened here just to learn the page size; RenderStampPage gets the path, not this document.
    FPDF_DOCUMENT doc = OpenStampFile(path);
    if (!doc)
        return QImage();
    FPDF_PAGE p = FPDF_LoadPage(doc, page);
    double side = 0;
    if (p) {
        side = std::max(FPDF_GetPageWidth(p), FPDF_GetPageHeight(p));
        FPDF_ClosePage(p);
    }
    FPDF_CloseDocument(doc);
    // The side stays 0 when the page did not load, so this also guards the division below.
    if (side <= 0)
        return QImage();
    // With maxSide 512, a page 1024 long gets 512 / 1024 = 0.5 instead of scale 1; a page 200 long
    // keeps scale 1, as 2.56 is larger.
    const double used = std::min(scale, maxSide / side);
    return RenderStampPage(QDir::fromNativeSeparators(path), used, page, name, userName);
}

void AddFiveARow(QGridLayout* grid, QWidget* button, int& slot) {
    // Slot 7 lands in row 1, column 2.
    grid->addWidget(button, slot / 5, slot % 5);
    ++slot;
}

QStampButton::QStampButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::released, this, &QStampButton::Toggled);
}

void QStampButton::SetFace(const QPixmap& face, int longest) {
    display_ = face;
    // Shrinks but does not enlarge: with a limit of 100, a 400 x 200 picture becomes 100 x 50 and
    // the button 110 x 60, which leaves the 5 pixel border that paintEvent draws inside.
    if (display_.width() > longest || display_.height() > longest)
        display_ = display_.width() > display_.height() ? display_.scaledToWidth(longest, Qt::SmoothTransformation)
                       : display_.scaledToHeight(longest, Qt::SmoothTransformation);
    setFixedSize(display_.width() + 10, display_.height() + 10);
    hasPreview_ = true;
    update();
}

void QStampButton::LoadStampPreview(double scale) {
    stampMode_ = true;
    full_ = QPixmap::fromImage(RenderStampFace(filePath_, scale, page_, name_, userName_, kFullPixmapSide));
    SetFace(full_, kStampFace);
}

void QStampButton::LoadInitialsPreview() {
    stampMode_ = false;
    const QFileInfo info(QDir::fromNativeSeparators(filePath_));
    // Taken before rendering, so a file rewritten meanwhile no longer matches its entry and is
    // rendered again next time.
    const QDateTime modified = info.lastModified();
    auto cached = InitialsFaces().constFind(info.absoluteFilePath());
    if (cached != InitialsFaces().constEnd() && cached->modified == modified) {
        SetFace(cached->face, kInitialsFace);
        return;
    }
    SetFace(QPixmap::fromImage(RenderStampFace(filePath_, 1.0, 0, name_, QString(), kFullPixmapSide)), kInitialsFace);
    // Stores the picture already shrunk, so a later hit passes SetFace without scaling. Inserting
    // under the same path replaces an outdated entry.
    InitialsFaces().insert(info.absoluteFilePath(), {modified, display_});
}

QSize QStampButton::sizeHint() const {
    return display_.size();
}

QSize QStampButton::minimumSizeHint() const {
    return sizeHint();
}

void QStampButton::Toggled() {
    // LoadInitialsPreview does not fill full_, so an initials button hands on its small face.
    if (stampMode_)
        emit SetStampButton(filePath_, name_, page_, full_);
    else
        emit ReleasedInitialButton(filePath_, display_);
}

void QStampButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasPreview_)
        return;
    QPainter painter(this);
    painter.drawPixmap(5, 5, display_);
}
