/*
 * Collects PDF content in memory and, where file backing is on, moves it to a temporary file once
 * it grows past a limit. The insertion operators turn values into text and pass it to Write, which
 * decides where the bytes go. After the move m_pFile is set, and the reading methods use it
 * instead of the array.
 */
#include "engine_ext/stream/pdfbytestream.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>

#include "platform/system/tempfolder.h"

QByteArray RealToString(double value) {
    if (std::isnan(value))
        return "0 ";
    QByteArray out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    double whole = std::trunc(value);
    // Cut off after nine decimals, not rounded. For a value just below a whole number the product
    // itself can round up to 1e9, which the next check carries over.
    double fraction9 = std::trunc((value - whole) * 1e9);
    if (fraction9 >= 1e9) {
        whole += 1;
        fraction9 = 0;
    }
    // Room for the largest double, which has 309 digits before the point.
    char digits[400];
    snprintf(digits, sizeof(digits), "%.0f", whole);
    out += digits;
    if (fraction9 > 0) {
        // A zero before the point does not count as a digit. 1234.5 uses four of the nine, so five
        // remain: "1234.50000 ". From nine whole digits on the fraction is dropped.
        const int wholeDigits = whole == 0 ? 0 : int(strlen(digits));
        const int fractionDigits = 9 - wholeDigits;
        if (fractionDigits > 0) {
            char frac[16];
            // The padding keeps leading zeros: 0.0625 gives 062500000.
            snprintf(frac, sizeof(frac), "%09.0f", fraction9);
            out += '.';
            out += QByteArray(frac, fractionDigits);
        }
    }
    out += ' ';
    return out;
}

// A caller's array is only pointed to, so it must outlive the stream; what it already holds is
// kept and added to.
PdfByteStream::PdfByteStream(QByteArray* array, bool fileBacking)
    : m_pArray(array ? array : &m_OwnArray), m_pBuffer(new QBuffer(m_pArray)), m_bFileBacking(fileBacking) {
    m_pBuffer->open(QIODevice::ReadWrite | QIODevice::Append);
}

PdfByteStream::PdfByteStream(bool fileBacking) : PdfByteStream(nullptr, fileBacking) {}

PdfByteStream::~PdfByteStream() = default;

// Memory is given up only after the whole copy succeeded. A failure sets m_bFileFailed, so later
// writes stay in memory and do not try again.
void PdfByteStream::MoveToFile() {
    QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        m_bFileFailed = true;
        return;
    }
    // QTemporaryFile creates its file exclusively (O_EXCL) with an unpredictable name, mode 0600.
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("pdfstream-XXXXXX")));
    file->setAutoRemove(true);
    if (!file->open()) {
        m_bFileFailed = true;
        return;
    }
    const qint64 size = m_pArray->size();
    for (qint64 at = 0; at < size; at += kChunkSize) {
        const qint64 n = std::min(kChunkSize, size - at);
        if (file->write(m_pArray->constData() + at, n) != n) {
            m_bFileFailed = true;
            return;  // the data stay in memory
        }
    }
    // The buffer is closed first, because its array must not be changed behind an open QBuffer.
    m_pBuffer->close();
    m_pArray->clear();
    m_pArray->squeeze();
    m_pFile = std::move(file);
}

void PdfByteStream::Write(const char* data, qint64 size) {
    if (size <= 0)
        return;
    // Tested before the new bytes are added: exactly 100000000 bytes stay in memory, and one write
    // can take the array past the limit until the next one.
    if (m_bFileBacking && !m_pFile && !m_bFileFailed && m_pArray->size() > kMaxMemorySize)
        MoveToFile();
    if (m_pFile) {
        // A reader using Stream may have left the position elsewhere.
        m_pFile->seek(m_pFile->size());
        m_pFile->write(data, size);
    } else {
        m_pBuffer->write(data, size);
    }
}

PdfByteStream& PdfByteStream::operator<<(char c) {
    Write(&c, 1);
    return *this;
}

PdfByteStream& PdfByteStream::operator<<(const char* s) {
    if (s)
        Write(s, qint64(strlen(s)));
    return *this;
}

PdfByteStream& PdfByteStream::operator<<(const QByteArray& bytes) {
    Write(bytes.constData(), bytes.size());
    return *this;
}

PdfByteStream& PdfByteStream::operator<<(int value) {
    QByteArray text = QByteArray::number(value) + ' ';
    Write(text.constData(), text.size());
    return *this;
}

PdfByteStream& PdfByteStream::operator<<(double value) {
    QByteArray text = RealToString(value);
    Write(text.constData(), text.size());
    return *this;
}

// Copies in chunks, so a file-backed source is not loaded whole, and puts the source's position
// back.
PdfByteStream& PdfByteStream::operator<<(const PdfByteStream& other) {
    QIODevice* device = other.Stream();
    const qint64 keep = device->pos();
    device->seek(0);
    while (!device->atEnd()) {
        QByteArray chunk = device->read(kChunkSize);
        if (chunk.isEmpty())
            break;
        Write(chunk.constData(), chunk.size());
    }
    device->seek(keep);
    return *this;
}

// Ask again after writing: a move to the file closes the buffer returned earlier.
QIODevice* PdfByteStream::Stream() const {
    if (m_pFile)
        return m_pFile.get();
    return m_pBuffer.get();
}

qint64 PdfByteStream::Size() const {
    return m_pFile ? m_pFile->size() : m_pArray->size();
}

QByteArray PdfByteStream::ReadAll() const {
    if (!m_pFile)
        return *m_pArray;
    const qint64 keep = m_pFile->pos();
    m_pFile->seek(0);
    QByteArray all = m_pFile->readAll();
    m_pFile->seek(keep);
    return all;
}

QString PdfByteStream::FileName() const {
    return m_pFile ? m_pFile->fileName() : QString();
}

PdfPage::PdfPage() : PdfByteStream(true) {}

// For 200, 100 and object 7 the matrix is 200 0 0 -100 0 100, which puts the image's top edge at 0
// and its bottom edge at 100. No graphics state is saved here, so the matrix stays in force until
// the caller restores one.
void PdfPage::StreamImage(int width, int height, int objectNumber) {
    *this << width << "0 0 " << -height << "0 " << height << "cm /Im" << objectNumber << " Do\n";
    if (!images.contains(uint(objectNumber)))
        images.append(uint(objectNumber));
}
